/*
 * Checks the rules table of the window: the layout of its page, which names it lists and in what
 * order, the text of its cells, and what edits, clicks and refreshes do to rules, saved lines and
 * rows. Helpers build rules from short strings, turn rows back into text, type through the view's
 * own editor and feed in traffic. Some tests set fields and call refreshRulesTable(), some write
 * through the model, others use keys and mouse clicks. The order of steps matters, since the table
 * shows what was there when it was last filled.
 */
#include "rules/rule_rows.h"
#include "rules_window.h"
#include "views/table_cells.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Rules written as "name:flags[:dlKbps:ulKbps]"; flags any of d (download
// limit), u (upload limit), b (blocked), h (priority "High").
void addRules(SonderiWindow &w, const QStringList &descriptions) {
    for (const QString &description : descriptions) {
        // value() gives an empty string for a part that is not there, and toInt() turns that into
        // 0. "c.exe:bd" is thus a blocked rule with DL on and both figures 0. Only the map
        // changes; the caller has to refresh the table, and nothing is saved.
        const QStringList parts = description.split(QLatin1Char(':'));
        AppRule rule;
        const QString flags = parts.value(1);
        rule.dlLimit = flags.contains(QLatin1Char('d'));
        rule.ulLimit = flags.contains(QLatin1Char('u'));
        rule.blocked = flags.contains(QLatin1Char('b'));
        if (flags.contains(QLatin1Char('h')))
            rule.priority = QStringLiteral("High");
        rule.dlKbps = parts.value(2).toInt();
        rule.ulKbps = parts.value(3).toInt();
        w.rules.insert(parts.value(0), rule);
    }
}

// One row of the rules table as "name | priority | [x] | [ ] | [ ] | dl | ul | sockets".
QString describeRow(const QTableWidget *table, int row) {
    QStringList cells;
    for (int column = 0; column < 8; ++column) {
        const QTableWidgetItem *item = table->item(row, column);
        if (!item)
            cells << QStringLiteral("<none>");
        else if (column >= 2 && column <= 4)
            cells << (item->checkState() == Qt::Checked ? QStringLiteral("[x]")
                                                        : QStringLiteral("[ ]"));
        else
            cells << item->text();
    }
    return cells.join(QStringLiteral(" | "));
}

// Shows the window of `table`, opens the editor of one cell with F2 and types
// `text` over what it holds. Returns the editor, or null when none opened.
QLineEdit *typeIntoCell(QTableWidget *table, int row, int column, const QString &text) {
    // The window has to be on screen and the cell current before F2 is sent, as the key acts on
    // the current cell. The text is selected first, so that typing replaces the old value instead
    // of adding to it. The edit is left open: the caller ends it with Return, Tab or Esc.
    table->window()->show();
    if (!QTest::qWaitForWindowExposed(table->window()))
        return nullptr;
    table->setCurrentCell(row, column);
    QTest::keyClick(table, Qt::Key_F2);
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    if (editor) {
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    return editor;
}

// Gives each census process of `w` the bytes of `downloads` (by pid) in the
// current allowance period: two readings of one connection each.
void measurePeriod(SonderiWindow &w, const QHash<quint32, quint64> &downloads,
                   bool measured = true) {
    // The cookie is the same in both readings, so they count as one connection and the growth
    // between them is what gets added. With {100, 5}, process 100 goes from no count set to 5
    // bytes received. The applications must be in place before, since both readings are made with
    // w.apps.
    QVector<TcpSocketRow> before;
    QVector<TcpSocketRow> after;
    for (auto it = downloads.cbegin(); it != downloads.cend(); ++it) {
        TcpSocketRow row;
        row.cookie = it.key();
        row.pid = it.key();
        row.hasByteCounts = true;
        row.localAddress = ipv4(QStringLiteral("192.0.2.4"));
        before << row;
        row.bytesReceived = it.value();
        after << row;
    }
    ClosedTcpSockets closed;
    // With measured false the readings say that closed connections are not available, and the
    // Period column then shows a dash.
    closed.available = measured;
    w.appTraffic.update(appTrafficReading(before, closed, w.apps));
    w.appTraffic.update(appTrafficReading(after, closed, w.apps));
}

// Column 0 and the Period column of every row, as "name period".
QStringList namesAndPeriods(const QTableWidget *table) {
    // Reads both items without a null check, so it is meant for rows of applications, not for the
    // placeholder row.
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + ' ' + table->item(row, rulesPeriodColumn)->text();
    return rows;
}

void clickHeader(QTableWidget *table, int column) {
    QHeaderView *header = table->horizontalHeader();
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

// Rules, filter, search, sort and saved lines start afresh with each RulesWindow, one per run of a
// test function. Tests that read the result right after a call rely on the change being handled at
// once; QTRY macros are used where an open editor puts the rebuild off to the event loop.
class RulesTableTest : public QObject {
    Q_OBJECT

private slots:
    void pageLayout() {
        RulesWindow f;
        SonderiWindow &w = *f.w;
        QTableWidget *table = w.rulesTable;
        QVERIFY(table);
        QWidget *page = table->parentWidget();
        QCOMPARE(page->objectName(), QStringLiteral("page"));

        auto label = [page](const char *name) { return page->findChild<QLabel *>(name); };
        QCOMPARE(label("title")->text(), QStringLiteral("Rules Manager"));
        QCOMPARE(label("subtitle")->text(),
                 QStringLiteral("Control app limits, blocking, and priority from one place."));
        QFrame *badge = page->findChild<QFrame *>("badge");
        QVERIFY(badge);
        QCOMPARE(badge->findChild<QLabel *>("badgeText")->text(), QStringLiteral("Interactive"));
        QCOMPARE(badge->findChild<QLabel *>("badgeText")->textFormat(), Qt::PlainText);
        QCOMPARE(badge->layout()->contentsMargins(), QMargins(14, 7, 14, 7));
        // The dot is reached by its place in the badge layout, ahead of the text. Its radius of 5
        // is half of the 10 pixel side, which makes it round.
        auto *dot = qobject_cast<QLabel *>(badge->layout()->itemAt(0)->widget());
        QVERIFY(dot);
        QCOMPARE(dot->size(), QSize(10, 10));
        QCOMPARE(dot->styleSheet(), QStringLiteral("background:#ff9f8a; border-radius:5px;"));

        auto *pageLayout = qobject_cast<QVBoxLayout *>(page->layout());
        QVERIFY(pageLayout);
        QCOMPARE(pageLayout->contentsMargins(), QMargins(28, 22, 28, 24));
        QCOMPARE(pageLayout->spacing(), 14);
        QCOMPARE(pageLayout->itemAt(2)->widget(), table);
        QCOMPARE(pageLayout->stretch(2), 1);

        QCOMPARE(w.rulesSearchEdit->objectName(), QStringLiteral("search"));
        QCOMPARE(w.rulesSearchEdit->placeholderText(), QStringLiteral("Filter rules..."));
        QStringList buttons;
        for (QPushButton *button : page->findChildren<QPushButton *>()) {
            QCOMPARE(button->objectName(), QStringLiteral("actionButton"));
            QVERIFY(!button->isCheckable());
            buttons << button->text();
        }
        QCOMPARE(buttons, (QStringList{"All", "Blocked", "Limited", "Clear all rules"}));

        // The other tests address columns by number, so this order is what they rest on: 1 is
        // Priority, 2 to 4 the check boxes, 5 and 6 the limits, 7 Sockets and 8 Period.
        QStringList headers;
        for (int column = 0; column < table->columnCount(); ++column)
            headers << table->horizontalHeaderItem(column)->text();
        QCOMPARE(headers, (QStringList{"Application", "Priority", "DL", "UL", "Block", "DL KB/s",
                                       "UL KB/s", "Sockets", "Period"}));
        // The window is not shown in this test, so isVisible() would be false in any case.
        // isVisibleTo(page) tells whether the header would appear along with the page.
        QVERIFY(!table->verticalHeader()->isVisibleTo(page));
        QVERIFY(table->alternatingRowColors());
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->editTriggers(), userEditTriggers());
        QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    // Which names are listed, in which order. An entry "A.exe|a.exe" allows
    // either name at that place: equal lower-case forms have no set order.
    void listing_data() {
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("listed");
        const QStringList none;
        const QStringList placeholder{"No rules or active apps"};
        QTest::newRow("nothing at all") << none << none << "All"
                                        << "" << placeholder;
        QTest::newRow("b.exe after A.exe and a.exe")
            << QStringList{"b.exe", "A.exe", "a.exe"} << none << "All"
            << "" << QStringList{"A.exe|a.exe", "A.exe|a.exe", "b.exe"};
        QTest::newRow("capitals do not sort first")
            << QStringList{"c.exe", "B.exe", "a.exe"} << none << "All"
            << "" << QStringList{"a.exe", "B.exe", "c.exe"};
        // m.exe runs twice, and z.exe both runs and has a rule; each gets one row. k.exe has only
        // a rule and is listed too.
        QTest::newRow("running and ruled names together, each once")
            << QStringList{"m.exe", "z.exe", "m.exe"} << QStringList{"k.exe:b", "z.exe:d"} << "All"
            << "" << QStringList{"k.exe", "m.exe", "z.exe"};
        QTest::newRow("case-distinct names are two rows")
            << QStringList{"Tool.exe"} << QStringList{"tool.exe:b"} << "All"
            << "" << QStringList{"Tool.exe|tool.exe", "Tool.exe|tool.exe"};
        QTest::newRow("blocked") << QStringList{"a.exe", "b.exe"}
                                 << QStringList{"b.exe:b", "c.exe:bd", "d.exe:u"} << "Blocked"
                                 << "" << QStringList{"b.exe", "c.exe"};
        QTest::newRow("limited either way")
            << QStringList{"a.exe", "b.exe"} << QStringList{"b.exe:b", "c.exe:bd", "d.exe:u"}
            << "Limited"
            << "" << QStringList{"c.exe", "d.exe"};
        QTest::newRow("priority alone is no limit") << none << QStringList{"h.exe:h"} << "Limited"
                                                    << "" << placeholder;
        QTest::newRow("blocked when nothing is blocked")
            << QStringList{"a.exe"} << QStringList{"d.exe:d"} << "Blocked"
            << "" << placeholder;
        // An unknown filter word lists nothing; it does not fall back to "All".
        QTest::newRow("filter words are exact")
            << QStringList{"a.exe"} << QStringList{"b.exe:b"} << "blocked"
            << "" << placeholder;
        QTest::newRow("search in capitals")
            << QStringList{"browser.exe", "mail.exe", "MyBrowser"} << none << "All"
            << "BROWSER" << QStringList{"browser.exe", "MyBrowser"};
        // A row has to pass both tests: bro.exe matches the search but has no limit, x.exe has a
        // limit but does not match.
        QTest::newRow("search and filter together")
            << QStringList{"browser.exe", "bro.exe"} << QStringList{"browser.exe:d", "x.exe:d"}
            << "Limited"
            << "BRO" << QStringList{"browser.exe"};
        QTest::newRow("search matches nothing") << QStringList{"a.exe"} << none << "All"
                                                << "zzz" << placeholder;
    }
    void listing() {
        QFETCH(QStringList, apps);
        QFETCH(QStringList, rules);
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, listed);

        RulesWindow f;
        f.setApps(apps);
        addRules(*f.w, rules);
        // Reading a missing key with operator[] of a Qt map inserts it, so the keys are compared
        // after the fill to catch a lookup that leaves entries behind.
        const QStringList keysBefore = f.w->rules.keys();
        f.w->rulesFilter = filter;
        f.w->rulesSearch = search;
        f.w->refreshRulesTable();

        const QStringList shown = columnZero(f.w->rulesTable);
        QCOMPARE(shown.size(), listed.size());
        for (int row = 0; row < shown.size(); ++row)
            QVERIFY2(listed[row].split(QLatin1Char('|')).contains(shown[row]),
                     qPrintable(shown.join(QLatin1Char(','))));
        // Two places may both allow "A.exe|a.exe", and the same name twice would pass the loop.
        // Having as many distinct names as rows rules that out.
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
        // Filling the table is no edit: it adds no rule.
        QCOMPARE(f.w->rules.keys(), keysBefore);
    }

    // The cells of the listed rows.
    void cells_data() {
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<int>("defaultLimit");
        QTest::addColumn<QStringList>("rows");
        // The two numbers after the name add up in the Sockets column: "x.exe:2:1" gives 3.
        // Without a rule both KB/s cells show the default.
        QTest::newRow("running, no rule")
            << QStringList{"x.exe:2:1"} << QStringList{} << 5
            << QStringList{"x.exe | Normal | [ ] | [ ] | [ ] | 5 | 5 | 3"};
        // A figure of 0 is shown as the default: DL has its own 300, UL has 0 and shows 7. An
        // application that is not running has 0 sockets.
        QTest::newRow("rule, not running")
            << QStringList{} << QStringList{"r.exe:dbh:300:0"} << 7
            << QStringList{"r.exe | High | [x] | [ ] | [x] | 300 | 7 | 0"};
        QTest::newRow("limit off keeps its value on show")
            << QStringList{"u.exe:1:1"} << QStringList{"u.exe:b:0:40"} << 5
            << QStringList{"u.exe | Normal | [ ] | [ ] | [x] | 5 | 40 | 2"};
        // 3 is 2 + 1 from the first a.exe; the 5 + 5 of the second is not added.
        QTest::newRow("duplicate names count the first process")
            << QStringList{"a.exe:2:1", "a.exe:5:5", "b.exe:0:1"} << QStringList{} << 5
            << QStringList{"a.exe | Normal | [ ] | [ ] | [ ] | 5 | 5 | 3",
                           "b.exe | Normal | [ ] | [ ] | [ ] | 5 | 5 | 1"};
        QTest::newRow("placeholder has one cell")
            << QStringList{} << QStringList{} << 5
            << QStringList{"No rules or active apps | <none> | <none> | <none> | <none> | <none> "
                           "| <none> | <none>"};
    }
    void cells() {
        QFETCH(QStringList, apps);
        QFETCH(QStringList, rules);
        QFETCH(int, defaultLimit);
        QFETCH(QStringList, rows);

        RulesWindow f;
        f.setApps(apps);
        addRules(*f.w, rules);
        f.w->defaultLimitKbps = defaultLimit;
        f.w->refreshRulesTable();

        QTableWidget *table = f.w->rulesTable;
        QCOMPARE(table->rowCount(), rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            QCOMPARE(describeRow(table, row), rows[row]);
            QTableWidgetItem *name = table->item(row, 0);
            QVERIFY(!(name->textAlignment() & Qt::AlignHCenter));
            // The placeholder row has no item in column 1, so the condition ends the loop before a
            // null item is used.
            for (int column = 1; column < 8 && table->item(row, 1); ++column) {
                QTableWidgetItem *item = table->item(row, column);
                QCOMPARE(item->textAlignment(), int(Qt::AlignCenter));
                // Just columns 2 to 4 may carry a check state; a valid one elsewhere would draw a
                // box in a text cell.
                QCOMPARE(item->data(Qt::CheckStateRole).isValid(), column >= 2 && column <= 4);
                QVERIFY(item->flags() & Qt::ItemIsEditable);
            }
        }
    }

    // An edit of one cell, made through the model as the item delegate makes it.
    void cellEdits_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QStringList>("stored");
        const QVariant on = int(Qt::Checked);
        const QVariant off = int(Qt::Unchecked);
        // KB/s is kept between 1 and 100000. Text that is no number counts as too small and ends
        // at 1. The limit itself stays off: typing a figure does not tick DL.
        QTest::newRow("KB/s abc") << false << 5 << QVariant("abc") << "0 0 0 Normal 1 0"
                                  << "1" << QStringList{"a.exe|0|0|0|Normal|1|0"};
        QTest::newRow("KB/s 0") << false << 5 << QVariant("0") << "0 0 0 Normal 1 0"
                                << "1" << QStringList{"a.exe|0|0|0|Normal|1|0"};
        QTest::newRow("KB/s -5") << false << 5 << QVariant("-5") << "0 0 0 Normal 1 0"
                                 << "1" << QStringList{"a.exe|0|0|0|Normal|1|0"};
        QTest::newRow("KB/s 250000") << false << 5 << QVariant("250000") << "0 0 0 Normal 100000 0"
                                     << "100000" << QStringList{"a.exe|0|0|0|Normal|100000|0"};
        // 99999999999 does not fit an int, and QString::toInt() returns 0 for it. Taken like that
        // it would be raised to 1, so this row makes sure that too large a number ends at the
        // upper bound.
        QTest::newRow("KB/s beyond int range")
            << false << 5 << QVariant("99999999999") << "0 0 0 Normal 100000 0"
            << "100000" << QStringList{"a.exe|0|0|0|Normal|100000|0"};
        QTest::newRow("KB/s with blanks") << false << 5 << QVariant(" 42 ") << "0 0 0 Normal 42 0"
                                          << "42" << QStringList{"a.exe|0|0|0|Normal|42|0"};
        QTest::newRow("UL KB/s 300") << true << 6 << QVariant("300") << "1 0 1 Normal 300 300"
                                     << "300" << QStringList{"a.exe|1|0|1|Normal|300|300"};
        QTest::newRow("UL KB/s abc") << true << 6 << QVariant("abc") << "1 0 1 Normal 300 1"
                                     << "1" << QStringList{"a.exe|1|0|1|Normal|300|1"};
        // An empty priority falls back to "Normal". The next row shows that free text is kept,
        // without the blanks around it.
        QTest::newRow("priority cleared") << true << 1 << QVariant("") << "1 0 1 Normal 300 0"
                                          << "Normal" << QStringList{"a.exe|1|0|1|Normal|300|0"};
        QTest::newRow("priority Turbo") << false << 1 << QVariant("  Turbo ") << "0 0 0 Turbo 0 0"
                                        << "Turbo" << QStringList{"a.exe|0|0|0|Turbo|0|0"};
        QTest::newRow("DL ticked copies the default")
            << false << 2 << on << "1 0 0 Normal 5 0"
            << "[x]" << QStringList{"a.exe|1|0|0|Normal|5|0"};
        QTest::newRow("DL unticked keeps the value")
            << true << 2 << off << "0 0 1 Normal 300 0"
            << "[ ]" << QStringList{"a.exe|0|0|1|Normal|300|0"};
        QTest::newRow("UL ticked copies the default")
            << true << 3 << on << "1 1 1 Normal 300 5"
            << "[x]" << QStringList{"a.exe|1|1|1|Normal|300|5"};
        // A change of text in a check box column is still handled as an edit, but the box is what
        // gets read, not the text.
        QTest::newRow("DL cell text typed keeps the tick")
            << true << 2 << QVariant("x") << "1 0 1 Normal 300 0"
            << "[x]" << QStringList{"a.exe|1|0|1|Normal|300|0"};
        QTest::newRow("Block ticked") << false << 4 << on << "0 0 1 Normal 0 0"
                                      << "[x]" << QStringList{"a.exe|0|0|1|Normal|0|0"};
        QTest::newRow("Block unticked") << true << 4 << off << "1 0 0 Normal 300 0"
                                        << "[ ]" << QStringList{"a.exe|1|0|0|Normal|300|0"};
        // Sockets is a count for the running application and not part of a rule. The typed 99
        // gives way to 3 + 1 = 4, but the edit still creates an entry of defaults for a.exe.
        QTest::newRow("Sockets edit leaves an unstored default rule")
            << false << 7 << QVariant("99") << "0 0 0 Normal 0 0"
            << "4" << QStringList{};
    }
    void cellEdits() {
        QFETCH(bool, existing);
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(QString, rule);
        QFETCH(QString, cell);
        QFETCH(QStringList, stored);

        RulesWindow f;
        f.setApps({"a.exe:3:1", "b.exe:1:0"});
        if (existing)
            addRules(*f.w, {"a.exe:db:300:0"});
        f.w->refreshRulesTable();
        QTableWidget *table = f.w->rulesTable;
        const int row = rowOf(table, QStringLiteral("a.exe"));
        QVERIFY(row >= 0);
        f.w->statusLabel->setText(QStringLiteral("before"));
        f.w->toastLabel->setText(QStringLiteral("before"));

        // Numbers are check states; texts are typed into the cell.
        const bool isCheck = value.typeId() == QMetaType::Int;
        QAbstractItemModel *model = table->model();
        // setData() reports the change before it returns, so the rule, the saved lines and the
        // rebuilt table can be compared straight away.
        QVERIFY(model->setData(model->index(row, column), value,
                               isCheck ? Qt::CheckStateRole : Qt::EditRole));

        QCOMPARE(f.rule(QStringLiteral("a.exe")), rule);
        QCOMPARE(f.rule(QStringLiteral("b.exe")), QStringLiteral("none"));
        QCOMPARE(f.storedRules(), stored);
        QVERIFY(f.storeWritten());
        // The marker must be gone: the edit ends with the status text of the dashboard. The toast
        // keeps its marker, as edits in this table show none, unlike edits of the dashboard's
        // check boxes.
        QVERIFY(f.statusIsDashboards());
        QCOMPARE(f.toast(), QStringLiteral("before"));
        // The table has been rebuilt and shows what is stored.
        const int rebuiltRow = rowOf(table, QStringLiteral("a.exe"));
        const QStringList cells = describeRow(table, rebuiltRow).split(QStringLiteral(" | "));
        QCOMPARE(cells.value(column), cell);
    }

    // Edits made with the keyboard through the table's own editor and check
    // box handling; the handler rebuilds the table while the view is still
    // finishing the edit.
    void editsThroughTheView_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("cell");
        QTest::newRow("space ticks DL") << 2 << " "
                                        << "1 0 0 Normal 5 0"
                                        << "[x]";
        QTest::newRow("space ticks Block") << 4 << " "
                                           << "0 0 1 Normal 0 0"
                                           << "[x]";
        QTest::newRow("typed KB/s is clamped") << 5 << "250000"
                                               << "0 0 0 Normal 100000 0"
                                               << "100000";
        QTest::newRow("typed priority is trimmed") << 1 << " Turbo "
                                                   << "0 0 0 Turbo 0 0"
                                                   << "Turbo";
    }
    void editsThroughTheView() {
        QFETCH(int, column);
        QFETCH(QString, keys);
        QFETCH(QString, rule);
        QFETCH(QString, cell);
        RulesWindow f;
        f.setApps({"a.exe:3:1"});
        f.w->refreshRulesTable();
        QTableWidget *table = f.w->rulesTable;
        // Space toggles the box of the current cell through the delegate, without an editor. The
        // text " Turbo " also begins with a blank but is longer, so it takes the other branch.
        if (keys == QLatin1String(" ")) {
            table->setCurrentCell(0, column);
            QTest::keyClick(table, Qt::Key_Space);
        } else {
            QLineEdit *editor = typeIntoCell(table, 0, column, keys);
            QVERIFY(editor);
            // The delegate commits and closes the editor from the event loop.
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QTRY_COMPARE(f.rule(QStringLiteral("a.exe")), rule);
        QTRY_VERIFY(!table->viewport()->findChild<QLineEdit *>());
        QCOMPARE(columnZero(table), QStringList{"a.exe"});
        // The edit's own rebuild shows the stored value.
        QTRY_COMPARE(describeRow(table, 0).split(QStringLiteral(" | ")).value(column), cell);
    }

    // A refresh while the user types into a cell keeps the editor and its
    // text; once the edit ends the table is rebuilt again.
    void refreshWhileEditing_data() {
        QTest::addColumn<int>("endKey");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("listedAfterEdit");
        QTest::addColumn<QString>("cell");
        // After Return the cell shows 42 from the new rule. After Esc there is no rule, so it goes
        // back to the default of 5.
        QTest::newRow("committed")
            << int(Qt::Key_Return) << "0 0 0 Normal 42 0" << QStringList{"a.exe", "b.exe"} << "42";
        QTest::newRow("cancelled") << int(Qt::Key_Escape) << "none" << QStringList{"a.exe"} << "5";
    }
    void refreshWhileEditing() {
        QFETCH(int, endKey);
        QFETCH(QString, rule);
        QFETCH(QStringList, listedAfterEdit);
        QFETCH(QString, cell);
        RulesWindow f;
        f.setApps({"a.exe:3:1"});
        f.w->refreshRulesTable();
        QTableWidget *table = f.w->rulesTable;
        // The editor is deleted some time after the edit ends.
        QPointer<QLineEdit> editor = typeIntoCell(table, 0, 5, QStringLiteral("42"));
        QVERIFY(editor);

        // A tick meanwhile, with one more application running.
        f.setApps({"a.exe:3:1", "b.exe:1:0"});
        f.w->refreshDashboard();
        f.w->refreshRulesTable();
        // A rebuild under an open editor would lose what was typed, so both refreshes above have
        // to leave the table alone for now.
        QCOMPARE(editor->text(), QStringLiteral("42"));
        QCOMPARE(editor->isHidden(), false);

        QTest::keyClick(editor, Qt::Key(endKey));
        // The view hides the editor and deletes it later. The QPointer turns null on deletion, so
        // either state means that the edit has ended.
        QTRY_VERIFY(!editor || editor->isHidden());
        QCOMPARE(f.rule(QStringLiteral("a.exe")), rule);
        // A committed edit rebuilds the table itself; a cancelled one waits
        // for the next refresh.
        QTRY_COMPARE(columnZero(table), listedAfterEdit);
        f.w->refreshRulesTable();
        QCOMPARE(columnZero(table), (QStringList{"a.exe", "b.exe"}));
        QCOMPARE(table->item(0, 5)->text(), cell);
    }

    // The placeholder row is not an application: editing any of its cells
    // creates no rule and saves nothing.
    void placeholderEdits_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("name cell retyped") << 0 << QVariant("typed.exe");
        // The blank at the end makes this a real change, as equal text would be reported as none.
        // Once trimmed it is the placeholder text again, which must not become the name of a rule.
        QTest::newRow("name cell unchanged") << 0 << QVariant("No rules or active apps ");
        QTest::newRow("empty priority cell") << 1 << QVariant("High");
        QTest::newRow("empty KB/s cell") << 5 << QVariant("300");
    }
    void placeholderEdits() {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        RulesWindow f;
        f.w->refreshRulesTable();
        QTableWidget *table = f.w->rulesTable;
        QCOMPARE(columnZero(table), QStringList{"No rules or active apps"});
        // Columns 1 and 5 have no item in this row. QTableWidget makes one when data is set and
        // reports the change, so the edit does arrive and has to be turned down.
        QVERIFY(table->model()->setData(table->model()->index(0, column), value));
        QVERIFY(f.w->rules.isEmpty());
        QVERIFY(!f.storeWritten());
    }

    // A retyped name cell of an application row looks the typed name up.
    void nameCellEditAddsTypedName() {
        RulesWindow f;
        f.setApps({"a.exe:3:1"});
        f.w->refreshRulesTable();
        QTableWidget *table = f.w->rulesTable;
        QVERIFY(table->model()->setData(table->model()->index(0, 0), QVariant(" typed.exe ")));
        // The typed name gets an entry of defaults, trimmed, and so a row but no saved line. The
        // row of a.exe is not renamed: it is listed because a.exe is running.
        QCOMPARE(f.w->rules.keys(), QStringList{"typed.exe"});
        QCOMPARE(f.storedRules(), QStringList());
        QCOMPARE(columnZero(table), (QStringList{"a.exe", "typed.exe"}));
    }

    // A name typed into the view's editor that sorts above its own row: the
    // edit ends as any other (no editor left behind, no complaint from the
    // view) and the current cell stays on the application it was on.
    void renameThroughTheView() {
        // Qt's item views print a warning that names the editor when they are asked to commit or
        // close one that is no longer theirs. A rebuild in the middle of the edit could cause
        // that, and this turns it into a failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("editor")));
        RulesWindow f;
        f.setApps({"m.exe:3:1"});
        f.w->refreshRulesTable();
        QTableWidget *table = f.w->rulesTable;
        QPointer<QLineEdit> editor = typeIntoCell(table, 0, 0, QStringLiteral("a.exe"));
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor || editor->isHidden());
        QCOMPARE(f.w->rules.keys(), QStringList{"a.exe"});
        QTRY_COMPARE(columnZero(table), (QStringList{"a.exe", "m.exe"}));
        // m.exe moves from row 0 to row 1 when a.exe is put in above it. Following the application
        // and not the row number keeps the user's next key on the same application.
        QCOMPARE(rowAppName(table, table->currentRow()), QStringLiteral("m.exe"));
        QVERIFY(!editorOpen(table));
    }

    // An edit ended with Tab, which opens the next cell's editor on the same
    // row before the table can be rebuilt: meanwhile the committed cell shows
    // what is stored for the row's own application, as the rebuild will, also
    // after the next editor is left with Esc while paused.
    void editEndedWithTab_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("rules");
        QTest::newRow("retyped name") << 0 << "a.exe"
                                      << "m.exe" << QStringList{"a.exe 0 0 0 Normal 0 0"};
        QTest::newRow("clamped limit") << 5 << "999999"
                                       << "100000" << QStringList{"m.exe 0 0 0 Normal 100000 0"};
        QTest::newRow("trimmed priority") << 1 << " Turbo "
                                          << "Turbo" << QStringList{"m.exe 0 0 0 Turbo 0 0"};
    }
    void editEndedWithTab() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QStringList, rules);
        RulesWindow f;
        f.setApps({"m.exe:3:1"});
        f.w->refreshRulesTable();
        // While paused no tick can rebuild the table, so a right cell text has to come from the
        // handling of the edit.
        f.w->setMonitoringPaused(true);
        QTableWidget *table = f.w->rulesTable;
        QPointer<QLineEdit> editor = typeIntoCell(table, 0, column, typed);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Tab);
        // The old editor may still have the focus for a moment, so the wait is for another focused
        // widget while an editor is open.
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != editor &&
                    editorOpen(table));
        // For the retyped name this is "m.exe" again: the row still belongs to m.exe, and the
        // typed "a.exe" has its own entry. For the limit it is 100000 and not the typed 999999.
        QCOMPARE(table->item(0, column)->text(), shown);
        QCOMPARE(rowAppName(table, table->currentRow()), QStringLiteral("m.exe"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!editorOpen(table));
        QApplication::processEvents();
        // The row is looked up again because the rebuild can put a.exe above m.exe.
        QCOMPARE(table->item(rowOf(table, "m.exe"), column)->text(), shown);
        QStringList stored;
        // Goes through the map and not the saved lines, as the entry for the retyped name holds
        // only defaults and would not be among them.
        for (auto it = f.w->rules.cbegin(); it != f.w->rules.cend(); ++it)
            stored << it.key() + QLatin1Char(' ') + f.rule(it.key());
        QCOMPARE(stored, rules);
    }

    // A click on the Period header orders the rows by the bytes of the
    // current allowance period, largest first, then smallest first; a click
    // on a column that does not sort changes nothing; the application name's
    // header goes back to A to Z. The current cell stays on its application
    // and an open editor stays open while the totals reorder the rows.
    void sortByPeriodTotal() {
        RulesWindow f;
        SonderiWindow &w = *f.w;
        f.setApps({"tiny:1", "quiet:1", "big:1", "mid:1"}); // pids 100..103
        addRules(w, {"ruled.exe:b"});
        // The keys are the process numbers given out by setApps(): 100 is tiny, 102 big and 103
        // mid. quiet, number 101, gets no bytes and ruled.exe has no process at all; both show "0
        // B".
        measurePeriod(w, {{100, 5}, {102, 1258291}, {103, 921600}});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showRulesPage();
        QTableWidget *table = w.rulesTable;
        const QStringList byName{"big 1.2 MB", "mid 900.0 KB", "quiet 0 B", "ruled.exe 0 B",
                                 "tiny 5 B"};
        QCOMPARE(namesAndPeriods(table), byName);
        QCOMPARE(table->item(0, rulesPeriodColumn)->toolTip(),
                 QStringLiteral("This period: 1.2 MB down, 0 B up\nToday: 1.2 MB down, 0 B "
                                "up\nThis session: 1.2 MB down, 0 B up"));

        clickHeader(table, rulesPeriodColumn);
        QCOMPARE(namesAndPeriods(table), (QStringList{"big 1.2 MB", "mid 900.0 KB", "tiny 5 B",
                                                      "quiet 0 B", "ruled.exe 0 B"}));
        // The second click on the same header turns the order round, but quiet stays before
        // ruled.exe: ties go by name in both directions.
        clickHeader(table, rulesPeriodColumn);
        const QStringList smallestFirst{"quiet 0 B", "ruled.exe 0 B", "tiny 5 B", "mid 900.0 KB",
                                        "big 1.2 MB"};
        QCOMPARE(namesAndPeriods(table), smallestFirst);
        clickHeader(table, 1);
        QCOMPARE(namesAndPeriods(table), smallestFirst);
        // A QHeaderView moves its sort mark to a clicked section by itself, so the mark has to be
        // checked even though the rows did not move.
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), rulesPeriodColumn);
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

        // "tiny" chosen; a tick makes it the largest: its row moves to the
        // end, the current cell with it.
        table->setCurrentCell(rowOf(table, "tiny"), 1);
        // tiny grows from 5 to 2000005 bytes, which is 1.9 MB and more than the 1.2 MB of big.
        // With smallest first its row goes last.
        measurePeriod(w, {{100, 2000000}});
        w.refreshDashboard();
        QCOMPARE(namesAndPeriods(table).last(), QStringLiteral("tiny 1.9 MB"));
        QCOMPARE(rowAppName(table, table->currentRow()), QStringLiteral("tiny"));
        QVERIFY(!editorOpen(table));

        // An editor open on "quiet" while the totals would move its row:
        // the table waits, and what is typed goes to "quiet".
        QPointer<QLineEdit> editor =
            typeIntoCell(table, rowOf(table, "quiet"), 1, QStringLiteral("High"));
        QVERIFY(editor);
        // Process 101 is quiet. Its 3000000 bytes, 2.9 MB, would move it from the first row to the
        // last, under the open editor.
        measurePeriod(w, {{101, 3000000}});
        w.refreshDashboard();
        QCOMPARE(editor->text(), QStringLiteral("High"));
        QCOMPARE(rowOf(table, "quiet"), 0);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editorOpen(table));
        QCOMPARE(f.storedRules(),
                 (QStringList{"quiet|0|0|0|High|0|0", "ruled.exe|0|0|1|Normal|0|0"}));
        // The move that was held back happens now that no editor is open, and the current cell
        // goes with quiet.
        QTRY_COMPARE(namesAndPeriods(table).last(), QStringLiteral("quiet 2.9 MB"));
        QCOMPARE(rowAppName(table, table->currentRow()), QStringLiteral("quiet"));

        clickHeader(table, 0);
        QCOMPARE(columnZero(table), (QStringList{"big", "mid", "quiet", "ruled.exe", "tiny"}));
    }

    // Where connections are not measured the Period column shows a dash,
    // never "0 B", and sorting by it leaves the names in order.
    void periodNotMeasured() {
        RulesWindow f;
        SonderiWindow &w = *f.w;
        f.setApps({"b.exe:1", "a.exe:1"});
        measurePeriod(w, {{100, 5000}}, false);
        // Set directly, largest first. Neither application has a usable total, so the names
        // decide: a.exe comes before b.exe although b.exe was given 5000 bytes.
        w.rulesSort = {RulesSortKey::PeriodTotal, false};
        w.refreshRulesTable();
        const QString dash(QChar(0x2014));
        QCOMPARE(namesAndPeriods(w.rulesTable), (QStringList{"a.exe " + dash, "b.exe " + dash}));
    }

    // The filter field and the four buttons, used as the user uses them.
    void filterControls_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("typed search is trimmed") << QStringList{"type:  MAIL "} << "All"
                                                 << "MAIL" << QStringList{"mail.exe"};
        QTest::newRow("spaces only search nothing")
            << QStringList{"type:   "} << "All"
            << "" << QStringList{"blk.exe", "lim.exe", "mail.exe"};
        // The filter buttons choose a filter and do not switch it on and off, so a second click
        // keeps "Blocked".
        QTest::newRow("Blocked twice") << QStringList{"click:Blocked", "click:Blocked"} << "Blocked"
                                       << "" << QStringList{"blk.exe"};
        QTest::newRow("Limited") << QStringList{"click:Limited"} << "Limited"
                                 << "" << QStringList{"lim.exe"};
        QTest::newRow("back to All") << QStringList{"click:Limited", "click:All"} << "All"
                                     << "" << QStringList{"blk.exe", "lim.exe", "mail.exe"};
        // blk.exe and lim.exe were listed for their rules alone and go with them; mail.exe is
        // running.
        QTest::newRow("Clear all rules keeps the running apps")
            << QStringList{"click:Clear all rules"} << "All"
            << "" << QStringList{"mail.exe"};
    }
    void filterControls() {
        QFETCH(QStringList, steps);
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, listed);

        RulesWindow f;
        f.setApps({"mail.exe:1:0"});
        addRules(*f.w, {"blk.exe:b", "lim.exe:u"});
        f.w->refreshRulesTable();
        QWidget *page = f.w->rulesTable->parentWidget();
        for (const QString &step : steps) {
            // Takes everything after the first colon, blanks included, so "type:   " gives three
            // blanks to type.
            const QString argument = step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QLatin1String("type:"))) {
                f.w->rulesSearchEdit->setText(argument);
                continue;
            }
            bool clicked = false;
            for (QPushButton *button : page->findChildren<QPushButton *>()) {
                if (button->text() == argument) {
                    button->click();
                    clicked = true;
                }
            }
            QVERIFY2(clicked, qPrintable(argument));
        }
        QCOMPARE(f.w->rulesFilter, filter);
        QCOMPARE(f.w->rulesSearch, search);
        // No refresh is called after the steps: the field and the buttons have to fill the table
        // themselves.
        QCOMPARE(columnZero(f.w->rulesTable), listed);
        if (steps.contains(QStringLiteral("click:Clear all rules"))) {
            QVERIFY(f.w->rules.isEmpty());
            QCOMPARE(f.status(), QStringLiteral("All rules cleared"));
        }
    }
};

// Some of these tests wait for an exposed window and for keyboard focus, so they need a platform
// that provides both.
QTEST_MAIN(RulesTableTest)
#include "test_rules_table.moc"
