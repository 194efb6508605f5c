/*
 * Drives the context menus of the dashboard and rules tables and checks their entries, the rule an
 * entry changes and the clicks that give no menu. A test feeds applications to a RulesWindow,
 * fills both tables, then hands driveMenu() one lambda that requests the menu and one that works
 * on it while it is open. What came of it is read back from the window's rules, labels and store.
 * Applications and rules have to be set before rebuild(), because rows are looked up by name in
 * the filled table.
 */
#include "menu_driver.h"
#include "rules_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <functional>

namespace {

// The entries of a menu, a separator as "-".
QStringList entries(const QMenu *menu) {
    QStringList out;
    for (const QAction *action : menu->actions()) {
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // Adds an element of its own, so a plain list of expected texts no longer matches once an
        // entry turns checkable.
        if (action->isCheckable())
            out << QStringLiteral("(checkable)");
    }
    return out;
}

// Compares the whole text with case and takes the first match; nullptr means the menu has no such
// entry.
QAction *entry(const QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QTableWidget *tableOf(SonderiWindow &w, bool dashboard) {
    return dashboard ? w.appTable : w.rulesTable;
}

// Fills both tables from the window's state.
void rebuild(SonderiWindow &w) {
    w.refreshDashboard();
    w.refreshRulesTable();
}

// Requests the menu as a right click at the middle of `row` would.
void requestMenu(SonderiWindow &w, bool dashboard, int row) {
    QTableWidget *table = tableOf(w, dashboard);
    // Viewport coordinates: the row's top edge plus half its height, so a row 30 high starting at
    // 60 is hit at y 75. `row` has to exist, as a missing one has no position to offer.
    const QPoint pos(10, table->rowViewportPosition(row) + table->rowHeight(row) / 2);
    if (dashboard)
        w.showAppTableMenu(pos);
    else
        w.showRulesTableMenu(pos);
}

} // namespace

class ContextMenusTest : public QObject {
    Q_OBJECT

private slots:
    void menuEntries_data() {
        QTest::addColumn<bool>("dashboard");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("dashboard table")
            << true << QStringList{"Toggle Block",        "Toggle Download Limit",
                                   "Toggle Upload Limit", "-",
                                   "High Priority",       "Normal Priority",
                                   "Low Priority",        "-",
                                   "Open Rules Manager",  "Reset App Rule"};
        QTest::newRow("rules table")
            << false
            << QStringList{"Toggle Block",  "Toggle Download Limit", "Toggle Upload Limit", "-",
                           "High Priority", "Reset App Rule"};
    }
    void menuEntries() {
        QFETCH(bool, dashboard);
        QFETCH(QStringList, expected);
        RulesWindow f;
        f.setApps({"a.exe:3:1"});
        rebuild(*f.w);
        QTableWidget *table = tableOf(*f.w, dashboard);
        QVERIFY(table);
        const int row = rowOf(table, QStringLiteral("a.exe"));
        QVERIFY(row >= 0);

        QStringList seen;
        // A QPointer turns null when its object is destroyed, so the check at the end can ask
        // about the menu without touching freed memory.
        QPointer<QMenu> shown;
        QVERIFY(driveMenu([&] { requestMenu(*f.w, dashboard, row); },
                          [&](QMenu *menu) {
                              seen = entries(menu);
                              shown = menu;
                              // The window as parent would delete the menu only at its own end,
                              // hence the separate check for an earlier deletion. A failure here
                              // leaves just the lambda; the test is still marked as failed.
                              QCOMPARE(menu->parent(), f.w.get());
                          }));
        QCOMPARE(seen, expected);
        QCOMPARE(table->currentRow(), row);
        // Closing without a choice changes nothing.
        QVERIFY(f.w->rules.isEmpty());
        QVERIFY(!f.storeWritten());
        // The menu is gone once the request returns.
        QVERIFY(shown.isNull());
    }

    // Every entry acts on the name under the cursor when the menu opened,
    // even when the table has been rebuilt with other names meanwhile.
    void entryActsOnCapturedName_data() {
        QTest::addColumn<bool>("dashboard");
        QTest::addColumn<QString>("entryText");
        QTest::addColumn<bool>("existing");
        // Text form of a rule: download limit, upload limit and blocked as 0 or 1, then priority,
        // download value and upload value. "none" means there is no rule for the name.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("toast");
        struct Row {
            const char *entry;
            bool existing;
            const char *rule;
            const char *toast;
        };
        // An existing rule starts as "1 0 1 Normal 300 0". Toggling the block clears the third
        // field; toggling the download limit clears the first and keeps 300. On a fresh name the
        // limit entries fill in the window's default of 5.
        const Row common[] = {
            {"Toggle Block", false, "0 0 1 Normal 0 0", "a.exe blocked"},
            {"Toggle Block", true, "1 0 0 Normal 300 0", "a.exe unblocked"},
            {"Toggle Download Limit", false, "1 0 0 Normal 5 0", "Download limit on for a.exe"},
            {"Toggle Download Limit", true, "0 0 1 Normal 300 0", "Download limit off for a.exe"},
            {"Toggle Upload Limit", false, "0 1 0 Normal 0 5", "Upload limit on for a.exe"},
            {"High Priority", false, "0 0 0 High 0 0", "High priority: a.exe"},
            {"Reset App Rule", true, "none", "Rule reset: a.exe"},
            {"Reset App Rule", false, "none", "Rule reset: a.exe"},
        };
        const Row dashboardOnly[] = {
            {"Normal Priority", false, "0 0 0 Normal 0 0", "Normal priority: a.exe"},
            {"Low Priority", false, "0 0 0 Low 0 0", "Low priority: a.exe"},
        };
        for (bool dashboard : {true, false}) {
            const char *table = dashboard ? "dashboard" : "rules";
            for (const Row &r : common)
                QTest::addRow("%s: %s%s", table, r.entry, r.existing ? ", existing" : "")
                    << dashboard << r.entry << r.existing << r.rule << r.toast;
            if (dashboard)
                for (const Row &r : dashboardOnly)
                    QTest::addRow("%s: %s", table, r.entry)
                        << dashboard << r.entry << r.existing << r.rule << r.toast;
        }
    }
    void entryActsOnCapturedName() {
        QFETCH(bool, dashboard);
        QFETCH(QString, entryText);
        QFETCH(bool, existing);
        QFETCH(QString, rule);
        QFETCH(QString, toast);

        RulesWindow f;
        f.setApps({"a.exe:3:1", "b.exe:1:0"});
        if (existing) {
            AppRule r;
            r.dlLimit = true;
            r.dlKbps = 300;
            r.blocked = true;
            f.w->rules.insert(QStringLiteral("a.exe"), r);
        }
        rebuild(*f.w);
        QTableWidget *table = tableOf(*f.w, dashboard);
        QVERIFY(table);
        const int row = rowOf(table, QStringLiteral("a.exe"));
        QVERIFY(row >= 0);

        QVERIFY(driveMenu([&] { requestMenu(*f.w, dashboard, row); },
                          [&](QMenu *menu) {
                              // A tick's rebuild while the menu is open: the
                              // row now holds another application.
                              f.setApps({"0first.exe:9:9", "y.exe:5:0"});
                              rebuild(*f.w);
                              // Secures the premise: with a.exe still in its old row, an entry
                              // that read the name from the table too late would pass by luck.
                              QVERIFY(rowOf(table, QStringLiteral("a.exe")) != row);
                              QAction *action = entry(menu, entryText);
                              QVERIFY(action);
                              action->trigger();
                          }));

        QCOMPARE(f.rule(QStringLiteral("a.exe")), rule);
        for (const char *other : {"b.exe", "y.exe", "0first.exe"})
            QCOMPARE(f.rule(other), QStringLiteral("none"));
        QCOMPARE(f.toast(), toast);
        QCOMPARE(f.status(), QStringLiteral("Rule updated for a.exe"));
        QVERIFY(f.storeWritten());
    }

    void openRulesManagerEntry() {
        RulesWindow f;
        f.setApps({"a.exe:3:1"});
        // A default rule instead of none lets the last check tell an untouched rule from one that
        // was removed.
        f.w->rules.insert(QStringLiteral("a.exe"), AppRule{});
        rebuild(*f.w);
        QVERIFY(f.w->appTable && f.w->pageStack);
        QVERIFY(driveMenu(
            [&] { requestMenu(*f.w, true, rowOf(f.w->appTable, QStringLiteral("a.exe"))); },
            [&](QMenu *menu) { entry(menu, QStringLiteral("Open Rules Manager"))->trigger(); }));
        QCOMPARE(f.w->pageStack->currentIndex(), 1);
        QCOMPARE(f.rule(QStringLiteral("a.exe")), QStringLiteral("0 0 0 Normal 0 0"));
    }

    // Rows that are no application get selected but open no menu; a click
    // below the last row neither selects nor opens anything.
    void noMenu_data() {
        QTest::addColumn<bool>("dashboard");
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("selects");
        QTest::newRow("This PC row") << true << QStringList{"a.exe"} << "This PC" << true;
        QTest::newRow("No matching apps row")
            << true << QStringList{} << "No matching apps" << true;
        QTest::newRow("below the dashboard rows") << true << QStringList{"a.exe"} << "" << false;
        QTest::newRow("rules placeholder row")
            << false << QStringList{} << "No rules or active apps" << true;
        QTest::newRow("below the rules rows") << false << QStringList{"a.exe"} << "" << false;
    }
    void noMenu() {
        QFETCH(bool, dashboard);
        QFETCH(QStringList, apps);
        QFETCH(QString, target);
        QFETCH(bool, selects);

        RulesWindow f;
        f.setApps(apps);
        // Without applications the system row alone would still be listed; hiding it too brings up
        // the placeholder.
        if (dashboard && target == QLatin1String("No matching apps"))
            f.w->showSystemRow = false;
        rebuild(*f.w);
        QTableWidget *table = tableOf(*f.w, dashboard);
        QVERIFY(table);
        // Filling the table may leave a current cell or a selection; both are cleared so that what
        // is found later comes from the request.
        table->setCurrentCell(-1, -1);
        table->clearSelection();

        const int last = table->rowCount() - 1;
        QVERIFY(last >= 0);
        const int row = target.isEmpty() ? -1 : rowOf(table, target);
        QVERIFY(target.isEmpty() || row >= 0);
        // An empty target aims 5 pixels under the last row: starting at 30 with height 30, that is
        // y 65. Otherwise the point lies 2 pixels inside the target row.
        const QPoint pos(10, target.isEmpty()
                                 ? table->rowViewportPosition(last) + table->rowHeight(last) + 5
                                 : table->rowViewportPosition(row) + 2);
        const bool opened = driveMenu(
            [&] {
                // requestMenu() takes a row and cannot name a point below the last one, so the
                // handlers are called directly.
                if (dashboard)
                    f.w->showAppTableMenu(pos);
                else
                    f.w->showRulesTableMenu(pos);
            },
            [](QMenu *) {});

        QVERIFY(!opened);
        QCOMPARE(table->selectionModel()->hasSelection(), selects);
        if (selects)
            QCOMPARE(table->currentRow(), row);
        QVERIFY(f.w->rules.isEmpty());
        QVERIFY(!f.storeWritten());
    }
};

// Supplies main() with an application object and runs the private slots; the .moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ContextMenusTest)
#include "test_context_menus.moc"
