/*
 * Drives a rules window through several ways of changing an application's rule and checks the
 * outcome in more than one place. The ways are action words, the two clear operations, edits in
 * the dashboard table and toggles of its current row. A typical test builds a RulesWindow, gives
 * it applications or rules, acts, and then checks the rule in memory, the saved lines and the
 * texts shown. Memory and saved lines are checked separately because a rule that holds only
 * defaults stays in the map but gets no saved line.
 */
#include "rules/rule_rows.h"
#include "rules_window.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// A rule with something in every field, so each action shows what it keeps.
AppRule existingRule() {
    // ulLimit is left off while ulKbps is 250. Switching UL on can then show that a value already
    // present is kept, since the copied default would be 5. As text the rule reads "1 0 1 Low 300
    // 250": DL, UL, blocked, priority, DL KB/s, UL KB/s.
    AppRule rule;
    rule.dlLimit = true;
    rule.dlKbps = 300;
    rule.ulKbps = 250;
    rule.blocked = true;
    rule.priority = QStringLiteral("Low");
    return rule;
}

AppRule blockedRule() {
    AppRule rule;
    rule.blocked = true;
    return rule;
}

// A saved line has the name first and then the same six fields in the same order as the rule text,
// joined with "|". This is the saved form of blockedRule() under "B.exe", so the two must be
// changed together.
const QString otherStored = QStringLiteral("B.exe|0|0|1|Normal|0|0");

} // namespace

// Each test function makes its own RulesWindow, so with a _data function it starts afresh for each
// row. A new window has saved nothing yet, which rejectedActions() shows and the storeWritten()
// checks depend on.
class RuleActionsTest : public QObject {
    Q_OBJECT

private slots:
    // One action word on a fresh or an existing rule of `name`. "B.exe" holds
    // an unrelated rule throughout; it sorts first in the store.
    void actionWords_data() {
        // "rule" is the rule in memory after the action, or "none" when the map has no entry.
        // "stored" is the full list of saved lines. The two disagree for a rule of defaults, as in
        // "fresh normal".
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("stored");

        const QString a = QStringLiteral("a.exe");
        // The line of B.exe comes first because upper-case letters sort before lower-case ones:
        // 'B' is 66 and 'a' is 97. An empty argument means that the tested name has no saved line,
        // which leaves B.exe alone in the list.
        auto stored = [](const QString &line) {
            return line.isEmpty() ? QStringList{otherStored} : QStringList{otherStored, line};
        };
        QTest::newRow("fresh block") << a << false << "block"
                                     << "0 0 1 Normal 0 0"
                                     << "a.exe blocked" << stored("a.exe|0|0|1|Normal|0|0");
        QTest::newRow("fresh dl copies the default")
            << a << false << "dl"
            << "1 0 0 Normal 5 0"
            << "Download limit on for a.exe" << stored("a.exe|1|0|0|Normal|5|0");
        QTest::newRow("fresh ul copies the default")
            << a << false << "ul"
            << "0 1 0 Normal 0 5"
            << "Upload limit on for a.exe" << stored("a.exe|0|1|0|Normal|0|5");
        QTest::newRow("fresh high") << a << false << "high"
                                    << "0 0 0 High 0 0"
                                    << "High priority: a.exe" << stored("a.exe|0|0|0|High|0|0");
        QTest::newRow("fresh low") << a << false << "low"
                                   << "0 0 0 Low 0 0"
                                   << "Low priority: a.exe" << stored("a.exe|0|0|0|Low|0|0");
        // The action creates an entry for a.exe with nothing but defaults in it. The map keeps
        // that entry, so the rule text is "0 0 0 Normal 0 0" and not "none", while the saved list
        // holds B.exe only.
        QTest::newRow("fresh normal leaves an unstored default rule")
            << a << false << "normal"
            << "0 0 0 Normal 0 0"
            << "Normal priority: a.exe" << stored("");
        QTest::newRow("fresh reset leaves no entry") << a << false << "reset"
                                                     << "none"
                                                     << "Rule reset: a.exe" << stored("");

        QTest::newRow("existing block unblocks")
            << a << true << "block"
            << "1 0 0 Low 300 250"
            << "a.exe unblocked" << stored("a.exe|1|0|0|Low|300|250");
        QTest::newRow("existing dl off keeps its value")
            << a << true << "dl"
            << "0 0 1 Low 300 250"
            << "Download limit off for a.exe" << stored("a.exe|0|0|1|Low|300|250");
        // UL goes on with 250, the figure the rule already had. The default of 5 is copied only
        // over a 0.
        QTest::newRow("existing ul on keeps its own value")
            << a << true << "ul"
            << "1 1 1 Low 300 250"
            << "Upload limit on for a.exe" << stored("a.exe|1|1|1|Low|300|250");
        QTest::newRow("existing high")
            << a << true << "high"
            << "1 0 1 High 300 250"
            << "High priority: a.exe" << stored("a.exe|1|0|1|High|300|250");
        QTest::newRow("existing normal")
            << a << true << "normal"
            << "1 0 1 Normal 300 250"
            << "Normal priority: a.exe" << stored("a.exe|1|0|1|Normal|300|250");
        QTest::newRow("existing reset removes only this rule") << a << true << "reset"
                                                               << "none"
                                                               << "Rule reset: a.exe" << stored("");

        // QString::arg() replaces the lowest-numbered place marker in the text it is called on. If
        // the name were put into a message and a further arg() call followed, its %1 or %2 would
        // be replaced, so the toast must still hold the name character for character.
        QTest::newRow("placeholders in the name are shown as typed")
            << "odd%1%2.exe" << false << "block"
            << "0 0 1 Normal 0 0"
            << "odd%1%2.exe blocked" << stored("odd%1%2.exe|0|0|1|Normal|0|0");
    }
    void actionWords() {
        QFETCH(QString, name);
        QFETCH(bool, existing);
        QFETCH(QString, action);
        QFETCH(QString, rule);
        QFETCH(QString, toast);
        QFETCH(QStringList, stored);

        RulesWindow f;
        // Both rules are put straight into the map, which saves nothing. The line of B.exe can
        // therefore appear among the saved lines only if the action writes out the whole map and
        // not just the rule it changed.
        f.w->rules.insert(QStringLiteral("B.exe"), blockedRule());
        if (existing)
            f.w->rules.insert(name, existingRule());

        f.w->applyRuleAction(name, action);

        QCOMPARE(f.rule(name), rule);
        QCOMPARE(f.rule(QStringLiteral("B.exe")), QStringLiteral("0 0 1 Normal 0 0"));
        QCOMPARE(f.toast(), toast);
        QCOMPARE(f.status(), QStringLiteral("Rule updated for ") + name);
        QVERIFY(f.storeWritten());
        QCOMPARE(f.storedRules(), stored);
    }

    // Switching a limit twice and once more: the copied value stays when the
    // default changes, and a rule switched off again is still stored.
    void limitValueOutlivesTheDefault() {
        RulesWindow f;
        const QString a = QStringLiteral("a.exe");
        f.w->applyRuleAction(a, "dl");
        // After the first call the rule is "1 0 0 Normal 5 0"; this one turns DL off and leaves
        // the 5. A fresh rule has 0 there, so this one still gets a saved line although no limit
        // is on.
        f.w->applyRuleAction(a, "dl");
        QCOMPARE(f.rule(a), QStringLiteral("0 0 0 Normal 5 0"));
        QCOMPARE(f.storedRules(), QStringList{"a.exe|0|0|0|Normal|5|0"});
        // The new default differs from the copied 5 so that the third switch can tell them apart:
        // a rule that copied again would read 900.
        f.w->defaultLimitKbps = 900;
        f.w->applyRuleAction(a, "dl");
        QCOMPARE(f.rule(a), QStringLiteral("1 0 0 Normal 5 0"));
        QCOMPARE(f.toast(), QStringLiteral("Download limit on for a.exe"));
    }

    // No name (what a row of no application gives), and a word that is no
    // action, change nothing: no rule, no toast, no status text, no save.
    // The texts of the window's own rows are names a process may have; see
    // test_hostile_names.
    void rejectedActions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        // These are the words that actionWords_data() shows to be accepted, so a refusal here can
        // only come from the empty name. The two rows after the loop turn this round: a good name
        // with a word that is not accepted.
        const QStringList words{"block", "dl", "ul", "high", "low", "normal", "reset"};
        for (const QString &word : words)
            QTest::addRow("no name, %s", qPrintable(word)) << QString() << word;
        QTest::newRow("action word in capitals") << "a.exe"
                                                 << "Block";
        QTest::newRow("unknown action word") << "a.exe"
                                             << "mute";
    }
    void rejectedActions() {
        QFETCH(QString, name);
        QFETCH(QString, action);
        RulesWindow f;
        f.w->statusLabel->setText(QStringLiteral("before"));
        f.w->toastLabel->setText(QStringLiteral("before"));

        f.w->applyRuleAction(name, action);

        QVERIFY(f.w->rules.isEmpty());
        QCOMPARE(f.toast(), QStringLiteral("before"));
        QCOMPARE(f.status(), QStringLiteral("before"));
        QVERIFY(!f.storeWritten());
    }

    // The names differ only in case and must not share an entry. High on "FOO.exe" followed by
    // reset has to remove that entry alone; if names were folded to one case, the reset would also
    // take the block and the DL limit of the other two.
    void caseDistinctNamesHaveSeparateRules() {
        RulesWindow f;
        f.w->applyRuleAction(QStringLiteral("Foo.exe"), "block");
        f.w->applyRuleAction(QStringLiteral("foo.exe"), "dl");
        f.w->applyRuleAction(QStringLiteral("FOO.exe"), "high");
        f.w->applyRuleAction(QStringLiteral("FOO.exe"), "reset");
        QCOMPARE(f.w->rules.keys(), (QStringList{"Foo.exe", "foo.exe"}));
        QCOMPARE(f.rule("Foo.exe"), QStringLiteral("0 0 1 Normal 0 0"));
        QCOMPARE(f.rule("foo.exe"), QStringLiteral("1 0 0 Normal 5 0"));
        QCOMPARE(f.storedRules(),
                 (QStringList{"Foo.exe|0|0|1|Normal|0|0", "foo.exe|1|0|0|Normal|5|0"}));
    }

    // Both clear operations empty the map and the store, also when there was
    // nothing to clear; only "Clear all rules" says so.
    void clearOperations_data() {
        QTest::addColumn<bool>("indicators");
        QTest::addColumn<bool>("withRules");
        QTest::newRow("clear all") << false << true;
        QTest::newRow("clear all, no rules") << false << false;
        QTest::newRow("clear indicators") << true << true;
        QTest::newRow("clear indicators, no rules") << true << false;
    }
    void clearOperations() {
        QFETCH(bool, indicators);
        QFETCH(bool, withRules);
        RulesWindow f;
        f.setApps({"a.exe:2:0"});
        if (withRules) {
            f.w->rules.insert(QStringLiteral("a.exe"), existingRule());
            f.w->rules.insert(QStringLiteral("B.exe"), blockedRule());
            // insert() alone changes only the map, so the rules are saved here and counted.
            // Without saved lines to begin with, the empty list further down would prove nothing
            // about the clear operation.
            f.w->saveSettings();
            QCOMPARE(f.storedRules().size(), 2);
        }
        f.w->statusLabel->setText(QStringLiteral("before"));

        if (indicators)
            f.w->clearRuleIndicators();
        else
            f.w->clearAllRules();

        QVERIFY(f.w->rules.isEmpty());
        QVERIFY(f.storeWritten());
        QCOMPARE(f.storedRules(), QStringList());
        if (indicators)
            QVERIFY(f.statusIsDashboards());
        else
            QCOMPARE(f.status(), QStringLiteral("All rules cleared"));
        // a.exe stays listed because it is running, not because of its rule; B.exe had only a rule
        // and disappears. Column 4 is Block, and the removed rule of a.exe had it on, so the box
        // must be clear now.
        QCOMPARE(columnZero(f.w->rulesTable), QStringList{"a.exe"});
        QCOMPARE(f.w->rulesTable->item(0, 4)->checkState(), Qt::Unchecked);
    }

    // A rule change survives a restart: a new window loads what the last
    // action saved.
    void actionsSurviveARestart() {
        RulesWindow f;
        f.w->applyRuleAction(QStringLiteral("a.exe"), "ul");
        f.w->applyRuleAction(QStringLiteral("a.exe"), "high");
        // The first window goes before the second is made, as at a real exit. f.system stays alive
        // and supplies the source of the second window, while the rule can reach that window only
        // through what was saved.
        f.w.reset();
        SonderiWindow again(f.system.source());
        again.refreshTimer->stop();
        QVERIFY(again.rules.contains(QStringLiteral("a.exe")));
        const AppRule rule = again.rules.value(QStringLiteral("a.exe"));
        QVERIFY(rule.ulLimit);
        QCOMPARE(rule.ulKbps, 5);
        QCOMPARE(rule.priority, QStringLiteral("High"));
    }

    // A cell of columns 4 to 6 of the dashboard table, changed as the user
    // would: ticked, unticked, or its text retyped. The cell's state is
    // copied into the rule, so a retyped text leaves the indicator as it was.
    void dashboardCheckBoxes_data() {
        // Dashboard columns 4, 5 and 6 are DL, UL and Block. A tick is only given to a box that
        // starts empty and an untick to one that starts ticked, because a QTableWidgetItem reports
        // no change when it is given the state it already has.
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("DL on, fresh")
            << 4 << false << "tick"
            << "1 0 0 Normal 5 0"
            << "DL Limit enabled for a.exe" << QStringList{"a.exe|1|0|0|Normal|5|0"};
        QTest::newRow("UL on, fresh")
            << 5 << false << "tick"
            << "0 1 0 Normal 0 5"
            << "UL Limit enabled for a.exe" << QStringList{"a.exe|0|1|0|Normal|0|5"};
        QTest::newRow("Block on, fresh")
            << 6 << false << "tick"
            << "0 0 1 Normal 0 0"
            << "Block enabled for a.exe" << QStringList{"a.exe|0|0|1|Normal|0|0"};
        QTest::newRow("DL off keeps the value")
            << 4 << true << "untick"
            << "0 0 1 Low 300 250"
            << "DL Limit disabled for a.exe" << QStringList{"a.exe|0|0|1|Low|300|250"};
        QTest::newRow("UL on keeps its own value")
            << 5 << true << "tick"
            << "1 1 1 Low 300 250"
            << "UL Limit enabled for a.exe" << QStringList{"a.exe|1|1|1|Low|300|250"};
        QTest::newRow("Block off")
            << 6 << true << "untick"
            << "1 0 0 Low 300 250"
            << "Block disabled for a.exe" << QStringList{"a.exe|1|0|0|Low|300|250"};
        // A change of the text runs the same handling as a click. The box is read, still ticked,
        // and written to the rule, so the rule keeps its values and the toast says "enabled"
        // although nothing was switched.
        QTest::newRow("DL text retyped, limit stays on")
            << 4 << true << "text"
            << "1 0 1 Low 300 250"
            << "DL Limit enabled for a.exe" << QStringList{"a.exe|1|0|1|Low|300|250"};
        QTest::newRow("Block text retyped, stays off")
            << 6 << false << "text"
            << "0 0 0 Normal 0 0"
            << "Block disabled for a.exe" << QStringList{};
    }
    void dashboardCheckBoxes() {
        QFETCH(int, column);
        QFETCH(bool, existing);
        QFETCH(QString, edit);
        QFETCH(QString, rule);
        QFETCH(QString, toast);
        QFETCH(QStringList, stored);

        RulesWindow f;
        QVERIFY(f.w->appTable);
        f.setApps({"a.exe:3:1", "b.exe:1:0"});
        if (existing)
            f.w->rules.insert(QStringLiteral("a.exe"), existingRule());
        f.w->refreshDashboard();
        const int row = rowOf(f.w->appTable, QStringLiteral("a.exe"));
        QVERIFY(row >= 0);
        QTableWidgetItem *cell = f.w->appTable->item(row, column);
        QVERIFY(cell);
        // setCheckState() works from code without this flag, but a user could not click the box,
        // so the flag is checked on its own.
        QVERIFY(cell->flags() & Qt::ItemIsUserCheckable);

        if (edit == QLatin1String("text"))
            cell->setText(QStringLiteral("typed"));
        else
            cell->setCheckState(edit == QLatin1String("tick") ? Qt::Checked : Qt::Unchecked);

        QCOMPARE(f.rule(QStringLiteral("a.exe")), rule);
        QCOMPARE(f.rule(QStringLiteral("b.exe")), QStringLiteral("none"));
        QCOMPARE(f.toast(), toast);
        QCOMPARE(f.storedRules(), stored);
        // The rules table follows at once.
        const int rulesRow = rowOf(f.w->rulesTable, QStringLiteral("a.exe"));
        // The rules table has the same three indicators in columns 2 to 4, hence column - 2:
        // dashboard column 6 is its column 4. No events are processed in between, so the update
        // has to happen inside the change itself.
        QCOMPARE(f.w->rulesTable->item(rulesRow, column - 2)->checkState(), cell->checkState());
    }

    // Edits that must not reach the rule store: other columns, the synthetic
    // row, and check states set while the table is being filled.
    void dashboardEditsIgnored_data() {
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("duringRebuild");
        for (int column : {0, 1, 2, 3, 7})
            QTest::addRow("a.exe column %d", column) << "a.exe" << column << false;
        for (int column : {4, 5, 6})
            QTest::addRow("This PC column %d", column) << "This PC" << column << false;
        for (int column : {4, 5, 6})
            QTest::addRow("during a rebuild, column %d", column) << "a.exe" << column << true;
    }
    void dashboardEditsIgnored() {
        QFETCH(QString, rowName);
        QFETCH(int, column);
        QFETCH(bool, duringRebuild);

        RulesWindow f;
        QVERIFY(f.w->appTable);
        f.setApps({"a.exe:3:1"});
        f.w->refreshDashboard();
        const int row = rowOf(f.w->appTable, rowName);
        QVERIFY(row >= 0);
        QTableWidgetItem *cell = f.w->appTable->item(row, column);
        QVERIFY(cell);
        f.w->toastLabel->setText(QStringLiteral("before"));

        // The flag is raised by hand to stand for a table being filled. Without such a guard the
        // states set during a fill would be taken for clicks and rules would be created from them.
        f.w->dashboardRefreshing = duringRebuild;
        // The state is flipped rather than set, so that the cell really changes and there is
        // something to ignore.
        if (column >= 4 && column <= 6)
            cell->setCheckState(cell->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        else
            cell->setText(QStringLiteral("edited"));
        f.w->dashboardRefreshing = false;

        QVERIFY(f.w->rules.isEmpty());
        QCOMPARE(f.toast(), QStringLiteral("before"));
        QVERIFY(!f.storeWritten());
    }

    // Right after an edit of a dashboard cell, while monitoring is paused (no
    // tick to rebuild the table), every row shows what is stored: the other
    // process of the same application too, and no typed text stays.
    void dashboardShowsTheStoredRuleAfterAnEdit_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("cells"); // column 3 and 6 of both a.exe rows
        QTest::newRow("Block ticked") << 6 << "tick"
                                      << "Normal On [x] | Normal On [x]";
        QTest::newRow("Priority retyped") << 3 << "High"
                                          << "Normal Off [ ] | Normal Off [ ]";
        QTest::newRow("Block cell retyped") << 6 << "typed"
                                            << "Normal Off [ ] | Normal Off [ ]";
    }
    void dashboardShowsTheStoredRuleAfterAnEdit() {
        QFETCH(int, column);
        QFETCH(QString, edit);
        QFETCH(QString, cells);
        RulesWindow f;
        f.setApps({"a.exe:3:1", "a.exe:1:0", "b.exe:1:0"});
        f.w->refreshDashboard();
        f.w->setPaused();
        QTableWidget *table = f.w->appTable;
        QList<int> rows;
        for (int row = 0; row < table->rowCount(); ++row)
            if (rowAppName(table, row) == QLatin1String("a.exe"))
                rows << row;
        QCOMPARE(rows.size(), 2);
        // Only the first of the two a.exe rows is edited. The second can change only by being
        // filled again from the rule that both share.
        QTableWidgetItem *cell = table->item(rows.first(), column);
        if (edit == QLatin1String("tick"))
            cell->setCheckState(Qt::Checked);
        else
            cell->setText(edit);
        // Runs what the edit has left in the event queue. The cells are then fetched from the
        // table again, since the one edited above may have been replaced.
        QApplication::processEvents();

        QStringList shown;
        for (int row : rows)
            shown << QStringLiteral("%1 %2 %3")
                         .arg(table->item(row, 3)->text(), table->item(row, 6)->text(),
                              table->item(row, 6)->checkState() == Qt::Checked ? "[x]" : "[ ]");
        QCOMPARE(shown.join(QStringLiteral(" | ")), cells);
    }

    // The rebuild sets every check state itself; none of that is an edit.
    void dashboardRebuildCreatesNoRule() {
        RulesWindow f;
        QVERIFY(f.w->appTable);
        f.setApps({"a.exe:3:1", "b.exe:1:0"});
        f.w->rules.insert(QStringLiteral("b.exe"), existingRule());
        f.w->refreshDashboard();
        // The second call goes over a table whose boxes for b.exe are already ticked; neither pass
        // may report those states as edits.
        f.w->refreshDashboard();
        QCOMPARE(f.w->rules.keys(), QStringList{"b.exe"});
        QCOMPARE(f.rule(QStringLiteral("b.exe")), QStringLiteral("1 0 1 Low 300 250"));
        QVERIFY(f.w->appTable->rowCount() >= 2);
    }

    // The toggle of the current row, reached directly, through the Info View
    // buttons and through the Tools menu entry.
    void toggleSelectedRow_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("status");
        const QString noRow = QStringLiteral("Select an application row first.");
        QTest::newRow("no current row") << "column 6"
                                        << ""
                                        << "none" << noRow;
        QTest::newRow("This PC current") << "column 4"
                                         << "This PC"
                                         << "none" << noRow;
        QTest::newRow("column 4") << "column 4"
                                  << "a.exe"
                                  << "1 0 0 Normal 5 0"
                                  << "before";
        QTest::newRow("column 5") << "column 5"
                                  << "a.exe"
                                  << "0 1 0 Normal 0 5"
                                  << "before";
        QTest::newRow("column 6") << "column 6"
                                  << "a.exe"
                                  << "0 0 1 Normal 0 0"
                                  << "before";
        QTest::newRow("DL button") << "Toggle DL Limit"
                                   << "a.exe"
                                   << "1 0 0 Normal 5 0"
                                   << "before";
        QTest::newRow("UL button") << "Toggle UL Limit"
                                   << "a.exe"
                                   << "0 1 0 Normal 0 5"
                                   << "before";
        QTest::newRow("Block button") << "Toggle Block"
                                      << "a.exe"
                                      << "0 0 1 Normal 0 0"
                                      << "before";
        QTest::newRow("Block button, no row") << "Toggle Block"
                                              << ""
                                              << "none" << noRow;
        QTest::newRow("Tools entry") << "Toggle Block selected"
                                     << "a.exe"
                                     << "0 0 1 Normal 0 0"
                                     << "before";
    }
    void toggleSelectedRow() {
        QFETCH(QString, trigger);
        QFETCH(QString, current);
        QFETCH(QString, rule);
        QFETCH(QString, status);

        RulesWindow f;
        QVERIFY(f.w->appTable);
        f.setApps({"a.exe:3:1", "b.exe:1:0"});
        f.w->refreshDashboard();
        f.w->appTable->setCurrentCell(-1, -1);
        if (!current.isEmpty()) {
            const int row = rowOf(f.w->appTable, current);
            QVERIFY(row >= 0);
            f.w->appTable->setCurrentCell(row, 0);
        }
        f.w->statusLabel->setText(QStringLiteral("before"));

        auto run = [&] {
            // "column " has seven characters, so mid(7) leaves the number: "column 6" calls
            // toggleSelectedRowCheck(6).
            if (trigger.startsWith(QLatin1String("column ")))
                return f.w->toggleSelectedRowCheck(trigger.mid(7).toInt());
            // Texts are compared in full, so "Toggle Block selected" does not match the "Toggle
            // Block" button and goes on to the actions. Each branch returns void, as the plain
            // return inside QFAIL does, which a lambda without a stated return type needs.
            QPushButton *button = nullptr;
            for (QPushButton *b :
                 {f.w->toggleDlLimitButton, f.w->toggleUlLimitButton, f.w->toggleBlockButton})
                if (b && b->text() == trigger)
                    button = b;
            if (button)
                return button->click();
            for (QAction *action : f.w->findChildren<QAction *>())
                if (action->text() == trigger)
                    return action->trigger();
            QFAIL(qPrintable(QStringLiteral("nothing named ") + trigger));
        };
        run();
        QCOMPARE(f.rule(QStringLiteral("a.exe")), rule);
        QCOMPARE(f.rule(QStringLiteral("b.exe")), QStringLiteral("none"));
        QCOMPARE(f.status(), status);
        QCOMPARE(f.storeWritten(), rule != QLatin1String("none"));

        // A second toggle switches the same indicator off again.
        if (rule != QLatin1String("none")) {
            // The second run depends on a.exe still being the current row after the first. All
            // three indicators are checked, which covers whichever one the row switched; the KB/s
            // figure copied by the first run may stay.
            run();
            QCOMPARE(f.w->rules.value(QStringLiteral("a.exe")).blocked, false);
            QCOMPARE(f.w->rules.value(QStringLiteral("a.exe")).dlLimit, false);
            QCOMPARE(f.w->rules.value(QStringLiteral("a.exe")).ulLimit, false);
        }
    }
};

// QTEST_MAIN supplies main() with a QApplication, which the widgets need, and runs the slots. The
// .moc file is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(RuleActionsTest)
#include "test_rule_actions.moc"
