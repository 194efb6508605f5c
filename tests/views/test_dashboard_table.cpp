// The dashboard's application table and the labels refreshDashboard fills:
// which rows are listed, the machine-rate row, the cell texts and looks.
#include "rules/rule_rows.h"
#include "window_harness.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

namespace {

// Leaves dlKbps and ulKbps at AppRule's defaults, so a rule built here switches limits on without
// giving them a value of their own.
AppRule makeRule(bool dl, bool ul, bool blocked, const QString &priority = "Normal") {
    AppRule rule;
    rule.dlLimit = dl;
    rule.ulLimit = ul;
    rule.blocked = blocked;
    rule.priority = priority;
    return rule;
}

// Six records in census order and rules that give each a different mix of
// flags. "EDITOR" differs from "editor" only in case, so it must not apply.
void fillCensus(SonderiWindow &w) {
    // The pids matter to the searches: 1200, 512 and 9120 contain "12", the other three do not.
    // The socket counts add up to 6, 3, 2, 1, 1 and 0, so only "idle.exe" is inactive.
    w.apps = {censusRecord("browser.exe", 1200, 5, 1), censusRecord("game.exe", 340, 3, 0),
              censusRecord("chat.exe", 512, 1, 1),     censusRecord("sync.exe", 9120, 0, 1),
              censusRecord("editor", 77, 1, 0),        censusRecord("idle.exe", 4000, 0, 0)};
    w.rules.insert("browser.exe", makeRule(true, false, false));
    w.rules.insert("game.exe", makeRule(false, true, true));
    w.rules.insert("chat.exe", makeRule(false, false, false, "High"));
    w.rules.insert("sync.exe", makeRule(false, false, true));
    w.rules.insert("EDITOR", makeRule(true, true, true, "High"));
    // A stored value without its flag is not a limit, so "idle.exe" must stay out of the Rule List
    // tab and the Limited filter.
    AppRule onlyKbps;
    onlyKbps.dlKbps = 300;
    w.rules.insert("idle.exe", onlyKbps);
}

// A cell without an item yields a marker text, so it can't be mistaken for an empty cell and a
// failed comparison shows which of the two it was.
QString cellText(const QTableWidget *table, int row, int column) {
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<no item>");
}

// Application names of the rows, in table order, synthetic rows left out.
QStringList listedNames(const SonderiWindow &w) {
    // Depends on rowAppName giving an empty name for the This PC row and for the row that says
    // nothing matches.
    QStringList names;
    for (int row = 0; row < w.appTable->rowCount(); ++row) {
        const QString name = rowAppName(w.appTable, row);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// QIcon has no equality operator, so icons are compared by their pixels, drawn at one fixed size.
QImage iconImage(const QIcon &icon) {
    return icon.pixmap(16, 16).toImage();
}

// Has to stay in the order of fillCensus, because the lists are compared element by element.
const QStringList everyone = {"browser.exe", "game.exe", "chat.exe",
                              "sync.exe",    "editor",   "idle.exe"};

} // namespace

// Each test makes its own WindowHarness, sets the window's fields directly, triggers a refresh and
// then reads the table or labels back, so no state passes from one test to the next. Fields set
// after the refresh would not show until the following one.
class DashboardTableTest : public QObject {
    Q_OBJECT
private slots:
    void rowChoice_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Test data is stored by position, so the lambda keeps its arguments in the order in which
        // the columns were added.
        const auto add = [](const char *name, const char *tab, const char *filter,
                            const char *search, const QStringList &expected) {
            QTest::newRow(name) << QString(tab) << QString(filter) << QString(search) << expected;
        };
        const QStringList none;
        add("activity lists all", "Activity", "All", "", everyone);
        for (const char *tab : {"Application List", "Filter List", "Network List", "Priorities"})
            add(tab, tab, "All", "", everyone);
        // The other three have no limit or block that counts: "chat.exe" has only a priority,
        // "idle.exe" only a value, and the rule meant to look like editor's is stored under
        // another case.
        add("rule list: limit or block only", "Rule List", "All", "",
            {"browser.exe", "game.exe", "sync.exe"});
        add("blocker", "Blocker", "All", "", {"game.exe", "sync.exe"});
        // Tab and filter must both hold: "sync.exe" is blocked without a limit, "browser.exe" is
        // limited without a block, and only "game.exe" is both.
        add("blocker and limited", "Blocker", "Limited", "", {"game.exe"});
        // "chat.exe" has the high priority but neither limit nor block, so the tab has already
        // dropped it.
        add("rule list and high priority", "Rule List", "High Priority", "", none);
        add("unknown tab", "Everything", "All", "", none);
        add("tab compared with case", "activity", "All", "", none);
        // "sync.exe" is listed on its second socket count alone, having 0 and 1.
        add("active: sockets above 0", "Activity", "Active", "",
            {"browser.exe", "game.exe", "chat.exe", "sync.exe", "editor"});
        add("limited", "Activity", "Limited", "", {"browser.exe", "game.exe"});
        add("blocked", "Activity", "Blocked", "", {"game.exe", "sync.exe"});
        add("high priority", "Activity", "High Priority", "", {"chat.exe"});
        add("unknown filter", "Activity", "all", "", none);
        add("search ignores case", "Activity", "All", "BROWSER", {"browser.exe"});
        add("search is trimmed", "Activity", "All", "  chat  ", {"chat.exe"});
        add("search by pid digits", "Activity", "All", "12",
            {"browser.exe", "chat.exe", "sync.exe"});
        add("search by whole pid", "Activity", "All", "340", {"game.exe"});
        add("search by name part", "Activity", "All", ".exe",
            {"browser.exe", "game.exe", "chat.exe", "sync.exe", "idle.exe"});
        // "chat.exe" also has "12" in its pid, 512, but no limit or block to put it on this tab.
        add("search within a tab", "Rule List", "All", "12", {"browser.exe", "sync.exe"});
        add("search finds nothing", "Activity", "All", "zzz", none);
    }
    void rowChoice() {
        QFETCH(QString, tab);
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        fillCensus(w);
        // Without the This PC row the table's row count equals the number of listed applications,
        // which the check below relies on.
        w.showSystemRow = false;
        w.dashboardTab = tab;
        w.dashboardFilter = filter;
        // Comes after the tab and filter are set, because this call is what fills the table; there
        // is no separate refresh.
        w.onDashboardSearchChanged(search);

        QCOMPARE(listedNames(w), expected);
        // An empty result still takes one row, the one that says nothing matches.
        QCOMPARE(w.appTable->rowCount(), qMax(1, int(expected.size())));
        if (expected.isEmpty())
            QCOMPARE(cellText(w.appTable, 0, 0), QStringLiteral("No matching apps"));
        QCOMPARE(w.apps.size(), 6); // the census itself is never filtered
        // The flag must be down again once the refresh has returned, with or without a match.
        QVERIFY(!w.dashboardRefreshing);
    }

    void systemRow_data() {
        QTest::addColumn<bool>("showSystemRow");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstRow");
        QTest::newRow("on, 3 records") << true << 3 << 4 << "This PC";
        // The This PC row is enough to keep the table from being empty, so no row about missing
        // matches is added under it.
        QTest::newRow("on, no record") << true << 0 << 1 << "This PC";
        // Application names are shown with two leading blanks, unlike the texts of the window's
        // own rows.
        QTest::newRow("off, 3 records") << false << 3 << 3 << "  app0";
        QTest::newRow("off, no record") << false << 0 << 1 << "No matching apps";
    }
    void systemRow() {
        QFETCH(bool, showSystemRow);
        QFETCH(int, records);
        QFETCH(int, rows);
        QFETCH(QString, firstRow);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        for (int i = 0; i < records; ++i)
            w.apps.append(censusRecord(QStringLiteral("app%1").arg(i), 100 + i, 1, 0));
        w.showSystemRow = showSystemRow;
        w.refreshDashboard();

        QCOMPARE(w.appTable->rowCount(), rows);
        QCOMPARE(cellText(w.appTable, 0, 0), firstRow);
        // Counts application rows only, so the This PC row and the no-match row must both come out
        // without a name.
        QCOMPARE(listedNames(w).size(), records);
        for (int row = 1; row < rows; ++row)
            QVERIFY(cellText(w.appTable, row, 0).trimmed() != QLatin1String("No matching apps"));
    }

    void rowCap_data() {
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<bool>("showSystemRow");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("listed");
        // The cap applies to application rows alone: 100 of them plus This PC make 101 rows.
        QTest::newRow("cap 100 with This PC") << 100 << true << 101 << 100;
        QTest::newRow("cap 100 without This PC") << 100 << false << 100 << 100;
        // A cap above the 150 records changes nothing, leaving 150 applications and This PC.
        QTest::newRow("cap above the census") << 200 << true << 151 << 150;
        QTest::newRow("cap 10") << 10 << false << 10 << 10;
    }
    void rowCap() {
        QFETCH(int, maxRows);
        QFETCH(bool, showSystemRow);
        QFETCH(int, rows);
        QFETCH(int, listed);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // The names are padded to three digits, app000 to app149, and the socket counts fall from
        // 150 to 1, so census, name and socket order all agree.
        for (int i = 0; i < 150; ++i)
            w.apps.append(censusRecord(QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0')),
                                       1000 + i, 150 - i, 0));
        w.maxTableRows = maxRows;
        w.showSystemRow = showSystemRow;
        w.refreshDashboard();

        QCOMPARE(w.appTable->rowCount(), rows);
        const QStringList names = listedNames(w);
        QCOMPARE(names.size(), listed);
        // The first ones in census order, in that order.
        for (int i = 0; i < listed; ++i)
            QCOMPARE(names[i], QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0')));
        // The machine row counts the whole census, so it says 150 even when the cap lets only 100
        // applications into the table.
        if (showSystemRow)
            QCOMPARE(cellText(w.appTable, 0, 7), QStringLiteral("150"));
    }

    // Each application row shows what its own connections carried per
    // second of the measured interval; the machine's rates stay on This PC
    // and never move onto an application.
    void ratesRule_data() {
        QTest::addColumn<bool>("showSystemRow");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<QStringList>("rates"); // "name dl ul" per row
        const QString dash = QString(QChar(0x2014));
        // The browser's 3000 bytes over 2 s are 1500 B/s, shown as 1.5 KB/s, and its 1000 bytes up
        // are 500 B/s. Chat's 100 bytes give 50 B/s. "game.exe" has no socket in the readings and
        // shows 0, since the interval was measured.
        QTest::newRow("This PC and each application its own")
            << true << "" << true
            << QStringList{"This PC 1.5 KB/s 512 B/s", "browser.exe 1.5 KB/s 500 B/s",
                           "game.exe 0 B/s 0 B/s", "chat.exe 50 B/s 0 B/s"};
        QTest::newRow("without This PC the machine's rates are on no row")
            << false << "" << true
            << QStringList{"browser.exe 1.5 KB/s 500 B/s", "game.exe 0 B/s 0 B/s",
                           "chat.exe 50 B/s 0 B/s"};
        // The letter "a" is in "game.exe" and "chat.exe" but not in "browser.exe". Chat moves up a
        // row and must bring its 50 B/s along.
        QTest::newRow("a filtered list keeps each row's own rates")
            << false << "a" << true << QStringList{"game.exe 0 B/s 0 B/s", "chat.exe 50 B/s 0 B/s"};
        // This PC keeps its figures because they come from the window's own counters, not from the
        // per-application readings.
        QTest::newRow("not measured on this system: a dash, not zero")
            << true << "" << false
            << QStringList{"This PC 1.5 KB/s 512 B/s", "browser.exe " + dash + ' ' + dash,
                           "game.exe " + dash + ' ' + dash, "chat.exe " + dash + ' ' + dash};
        // The row that stands in for an empty list shows zero, not the machine's 1.5 KB/s.
        QTest::newRow("no row listed")
            << false << "zzz" << true << QStringList{"No matching apps 0 B/s 0 B/s"};
    }
    void ratesRule() {
        QFETCH(bool, showSystemRow);
        QFETCH(QString, search);
        QFETCH(bool, measured);
        QFETCH(QStringList, rates);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.apps = {censusRecord("browser.exe", 11, 4, 0), censusRecord("game.exe", 22, 2, 0),
                  censusRecord("chat.exe", 33, 1, 0)};
        // Two readings 2 s apart: browser 3000 B down and 1000 B up, chat 100 B down.
        auto socket = [](quint64 cookie, quint32 pid, quint64 down, quint64 up) {
            TcpSocketRow row;
            // The cookie ties a socket's two readings together: the same numbers, 1 and 2, are
            // used in both, so the growth of the byte counts can be told.
            row.cookie = cookie;
            row.pid = pid;
            row.hasByteCounts = true;
            row.bytesReceived = down;
            row.bytesAcked = up;
            row.localAddress = ipv4(QStringLiteral("192.0.2.4"));
            return row;
        };
        ClosedTcpSockets closed;
        // No closed socket is listed in either case; this flag alone decides between rates and
        // dashes in the rows below.
        closed.available = measured;
        // The first reading, all zeros, is the baseline; without it there would be nothing to
        // measure the second one's bytes against.
        w.appTraffic.update(
            appTrafficReading({socket(1, 11, 0, 0), socket(2, 33, 0, 0)}, closed, w.apps));
        w.appTraffic.update(
            appTrafficReading({socket(1, 11, 3000, 1000), socket(2, 33, 100, 0)}, closed, w.apps));
        // The two updates run back to back, so the 2 s between them are set by hand, before the
        // refresh that turns bytes into rates.
        w.appTrafficIntervalMs = 2000;
        // These are shown as rates as they stand, not divided by the 2 s: 1536 gives 1.5 KB/s and
        // 512 gives 512 B/s.
        w.lastDownloadBytes = 1536;
        w.lastUploadBytes = 512;
        w.showSystemRow = showSystemRow;
        w.dashboardSearch = search;
        w.refreshDashboard();

        QStringList shown;
        // Builds "name dl ul" for each row; trimming removes the blanks in front of application
        // names so that they match the expected texts.
        for (int row = 0; row < w.appTable->rowCount(); ++row)
            shown << cellText(w.appTable, row, 0).trimmed() + ' ' + cellText(w.appTable, row, 1) +
                         ' ' + cellText(w.appTable, row, 2);
        QCOMPARE(shown, rates);
        // Row 1 is the browser only with This PC above it and no search. The tooltip gives
        // amounts, not rates: 3000 bytes are 2.9 KB, and 1000 bytes stay below 1024 and are shown
        // in B.
        if (measured && showSystemRow && search.isEmpty())
            QCOMPARE(w.appTable->item(1, 1)->toolTip(),
                     QStringLiteral("This period: 2.9 KB down, 1000 B up\nToday: 2.9 KB down, "
                                    "1000 B up\nThis session: 2.9 KB down, 1000 B up"));
    }

    void ruleColumns_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("defaultKbps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        // With the flag off, the rule's own 300 is not shown; the cell gives the default, the
        // value that switching the limit on without one would use.
        QTest::newRow("dl off shows the default") << 4 << false << 300 << 5 << "5 KB/s" << false;
        QTest::newRow("dl on shows its own value") << 4 << true << 300 << 5 << "300 KB/s" << true;
        // An own value counts only from 1 upward: 0 here and -7 below fall back to the default,
        // while 1 is shown as it is.
        QTest::newRow("dl on without value") << 4 << true << 0 << 5 << "5 KB/s" << true;
        QTest::newRow("dl on, smallest value") << 4 << true << 1 << 5 << "1 KB/s" << true;
        QTest::newRow("dl on, negative value") << 4 << true << -7 << 5 << "5 KB/s" << true;
        QTest::newRow("no digit grouping") << 4 << false << 0 << 12500 << "12500 KB/s" << false;
        QTest::newRow("ul off shows the default") << 5 << false << 300 << 5 << "5 KB/s" << false;
        QTest::newRow("ul on shows its own value") << 5 << true << 250 << 5 << "250 KB/s" << true;
        QTest::newRow("ul on without value") << 5 << true << 0 << 8 << "8 KB/s" << true;
        // The block column has no rate, so kbps is unused here and the text only follows the flag.
        QTest::newRow("not blocked") << 6 << false << 0 << 5 << "Off" << false;
        QTest::newRow("blocked") << 6 << true << 0 << 5 << "On" << true;
    }
    void ruleColumns() {
        QFETCH(int, column);
        QFETCH(bool, flag);
        QFETCH(int, kbps);
        QFETCH(int, defaultKbps);
        QFETCH(QString, text);
        QFETCH(bool, checked);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.apps = {censusRecord("a.exe", 5, 1, 0)};
        w.showSystemRow = false;
        w.defaultLimitKbps = defaultKbps;
        AppRule rule;
        // Only the fields behind the tested column are set, so a cell that read another column's
        // flag would show the wrong state.
        if (column == 4) {
            rule.dlLimit = flag;
            rule.dlKbps = kbps;
        } else if (column == 5) {
            rule.ulLimit = flag;
            rule.ulKbps = kbps;
        } else {
            rule.blocked = flag;
        }
        w.rules.insert("a.exe", rule);
        w.refreshDashboard();

        const QTableWidgetItem *item = w.appTable->item(0, column);
        QVERIFY(item);
        QCOMPARE(item->text(), text);
        // The cell must be checkable as well as show the right state, since the user switches the
        // rule by its check box.
        QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(item->checkState(), checked ? Qt::Checked : Qt::Unchecked);
    }

    void applicationRowCells() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // The last column adds the two socket counts: 2 and 3 give the "5" expected for
        // "chat.exe".
        w.apps = {censusRecord("chat.exe", 512, 2, 3), censusRecord("plain.exe", 600, 1, 0)};
        w.rules.insert("chat.exe", makeRule(false, false, false, "High"));
        w.showSystemRow = true;
        w.refreshDashboard();

        // No traffic reading was given to this window, and the rates then show zero, not the dash
        // of a system that can't measure. The "5 KB/s" texts are the default limit, as neither
        // application has one switched on.
        const QStringList chat = {"  chat.exe", "0 B/s",  "0 B/s", "High",
                                  "5 KB/s",     "5 KB/s", "Off",   "5"};
        const QStringList plain = {"  plain.exe", "0 B/s",  "0 B/s", "Normal",
                                   "5 KB/s",      "5 KB/s", "Off",   "1"};
        for (int column = 0; column < 8; ++column) {
            QCOMPARE(cellText(w.appTable, 1, column), chat[column]);
            QCOMPARE(cellText(w.appTable, 2, column), plain[column]);
            const QTableWidgetItem *item = w.appTable->item(1, column);
            // The name cell has no alignment of its own, which reads as 0; the other seven are
            // centred.
            QCOMPARE(item->textAlignment(), column == 0 ? 0 : int(Qt::AlignCenter));
            // Application rows set no background, so the table's own look shows through; only This
            // PC brings a colour.
            QVERIFY(!item->data(Qt::BackgroundRole).isValid());
            QVERIFY(item->flags() & Qt::ItemIsEditable);
            QVERIFY(item->flags() & Qt::ItemIsSelectable);
            // A check box shows where the item carries a check state.
            QCOMPARE(item->data(Qt::CheckStateRole).isValid(), column >= 4 && column <= 6);
        }
        // The icon belongs to the name cell alone.
        QVERIFY(!w.appTable->item(1, 0)->icon().isNull());
        QVERIFY(w.appTable->item(1, 1)->icon().isNull());
    }

    void thisPcRowLook() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // The first record holds 18 sockets, so a machine row that added up sockets would say 20
        // instead of the 3 applications expected in its last column.
        w.apps = {censusRecord("a.exe", 1, 9, 9), censusRecord("b.exe", 2, 1, 0),
                  censusRecord("c.exe", 3, 1, 0)};
        // A stored rule under the synthetic name changes nothing on that row.
        w.rules.insert("This PC", makeRule(true, true, true, "High"));
        w.lastDownloadBytes = 2048;
        w.lastUploadBytes = 10;
        w.showSystemRow = true;
        w.refreshDashboard();

        // The limit columns read "Off" here, where an application row without a limit shows the
        // default rate, because no rule applies to the machine as a whole.
        const QStringList texts = {"This PC", "2.0 KB/s", "10 B/s", "Normal",
                                   "Off",     "Off",      "Off",    "3"};
        for (int column = 0; column < 8; ++column) {
            const QTableWidgetItem *item = w.appTable->item(0, column);
            QVERIFY(item);
            QCOMPARE(item->text(), texts[column]);
            QCOMPARE(item->background().color(), QColor("#0ea5e9"));
            // The style is checked besides the colour because a brush can hold a colour and still
            // paint nothing when its style is Qt::NoBrush.
            QCOMPARE(item->background().style(), Qt::SolidPattern);
            QCOMPARE(item->foreground().color(), QColor(Qt::white));
            QVERIFY(!item->data(Qt::CheckStateRole).isValid()); // no check box
            QVERIFY(item->icon().isNull());
        }
    }

    void noMatchRow() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.showSystemRow = false;
        w.refreshDashboard();

        QCOMPARE(w.appTable->rowCount(), 1);
        const QStringList texts = {
            "No matching apps", "0 B/s", "0 B/s", "Normal", "Off", "Off", "Off", "0"};
        for (int column = 0; column < 8; ++column) {
            const QTableWidgetItem *item = w.appTable->item(0, column);
            QCOMPARE(item->text(), texts[column]);
            QVERIFY(!item->data(Qt::BackgroundRole).isValid());
            if (column >= 4 && column <= 6)
                QCOMPARE(item->checkState(), Qt::Unchecked);
        }
        QVERIFY(w.appTable->item(0, 0)->icon().isNull());
    }

    void rebuildReplacesItems() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.apps = {censusRecord("a.exe", 1, 1, 0), censusRecord("b.exe", 2, 1, 0),
                  censusRecord("c.exe", 3, 1, 0)};
        w.showSystemRow = false;
        w.refreshDashboard();
        // Changes a cell behind the refresh's back; the text must not live on in the rebuilt
        // table.
        w.appTable->item(1, 3)->setText("edited");
        // Three rows shrink to one, and "c.exe" moves from row 2 to row 0. With no stored rule its
        // priority has to read "Normal".
        w.apps = {censusRecord("c.exe", 3, 1, 0)};
        w.refreshDashboard();
        QCOMPARE(w.appTable->rowCount(), 1);
        QCOMPARE(listedNames(w), QStringList{"c.exe"});
        QCOMPARE(cellText(w.appTable, 0, 3), QStringLiteral("Normal"));
    }

    // The periodic rebuild keeps the user's current row and leaves the Info View
    // as it was filled, without opening an editor on the restored cell.
    void rebuildKeepsTheCurrentRow() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.apps = {censusRecord("a.exe", 1, 3, 0), censusRecord("b.exe", 2, 2, 0),
                  censusRecord("c.exe", 3, 1, 0)};
        w.show();
        w.activateWindow();
        // Keyboard focus only takes effect in an active window, so the test waits before giving
        // the table the focus and choosing a cell.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.refreshDashboard();
        w.appTable->setFocus();
        // Row 0 is This PC and row 1 "a.exe", so row 2 is "b.exe". Setting the current cell
        // selects its row and fills the Info View as a click would.
        w.appTable->setCurrentCell(2, 1);
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("b.exe"));
        const QString details = w.infoDetailsLabel->text();
        // Several refreshes in a row show that the restored selection survives being restored
        // itself.
        for (int i = 0; i < 3; ++i)
            w.refreshDashboard();
        QCOMPARE(w.appTable->currentRow(), 2);
        // Exactly one row may be selected: restoring must not add to an older selection.
        QCOMPARE(w.appTable->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(w.appTable->selectionModel()->selectedRows().first().row(), 2);
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("b.exe"));
        QCOMPARE(w.infoDetailsLabel->text(), details);
        // An open cell editor would be a line edit inside the table's viewport. Hidden ones are
        // tolerated; only a visible one means that restoring the cell started an edit.
        const auto editors = w.appTable->viewport()->findChildren<QLineEdit *>();
        QVERIFY(std::none_of(editors.begin(), editors.end(),
                             [](QLineEdit *e) { return e->isVisible(); }));
        // A row that is gone leaves no current row behind.
        w.apps.clear();
        w.refreshDashboard();
        // The current row may be -1 or an existing row, but must not point past the shortened
        // table.
        QVERIFY(w.appTable->currentRow() < w.appTable->rowCount());
        // The Info View keeps naming the application the user chose, even after it has left the
        // census.
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("b.exe"));
    }

    void labels_data() {
        QTest::addColumn<quint64>("monthBytes");
        QTest::addColumn<quint64>("limitBytes");
        QTest::addColumn<QString>("session");
        // The factor is 64 bits wide because the products need it: 50 * gib is 53,687,091,200,
        // more than 32 bits hold.
        const quint64 gib = 1024ULL * 1024 * 1024;
        QTest::newRow("half used")
            << 50 * gib << 100 * gib << "Session: 1.0 KB / Month: 50.0 GB (50%)";
        // 1 of 8 bytes is 12.5%, which becomes 13%.
        QTest::newRow("halves round up")
            << quint64(1) << quint64(8) << "Session: 1.0 KB / Month: 1 B (13%)";
        // 1 of 300 bytes is about 0.33%, which becomes 0%.
        QTest::newRow("below a half rounds down")
            << quint64(1) << quint64(300) << "Session: 1.0 KB / Month: 1 B (0%)";
        // Counting 0 as 1 keeps the division defined. 5 bytes of 1 make 500%, so the percentage is
        // not capped at 100 either.
        QTest::newRow("allowance 0 counts as 1 byte")
            << quint64(5) << quint64(0) << "Session: 1.0 KB / Month: 5 B (500%)";
        QTest::newRow("nothing of nothing")
            << quint64(0) << quint64(0) << "Session: 1.0 KB / Month: 0 B (0%)";
    }
    void labels() {
        QFETCH(quint64, monthBytes);
        QFETCH(quint64, limitBytes);
        QFETCH(QString, session);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // The first record's two counts, 4 and 2, give the 6 sockets of the top-app line.
        w.apps = {censusRecord("top.exe", 7, 4, 2), censusRecord("b.exe", 8, 1, 0)};
        w.sessionBytes = 1024;
        w.monthBytes = monthBytes;
        w.monthlyLimitBytes = limitBytes;
        w.todayBytes = 2048;
        w.lastDownloadBytes = 3 * 1024 * 1024;
        w.lastUploadBytes = 100;
        w.peakDownloadBytes = 5 * 1024 * 1024;
        w.peakUploadBytes = 1536;
        // The top-app line names the census's first record even when the
        // table, filtered, does not list it.
        w.dashboardSearch = "b.exe";
        w.refreshDashboard();

        QCOMPARE(w.sessionLabel->text(), session);
        QCOMPARE(w.liveRateLabel->text(), QStringLiteral("DL 3.0 MB/s\nUL 100 B/s"));
        QCOMPARE(w.downloadCard.valueLabel->text(), QStringLiteral("3.0 MB/s"));
        QCOMPARE(w.uploadCard.valueLabel->text(), QStringLiteral("100 B/s"));
        // The card counts the census, 2, although the search leaves only "b.exe" in the table.
        QCOMPARE(w.activeAppsCard.valueLabel->text(), QStringLiteral("2"));
        QCOMPARE(w.monthCard.valueLabel->text(), formatBytes(monthBytes));
        QCOMPARE(w.peakLabel->text(), QStringLiteral("Peak: 5.0 MB/s down | 1.5 KB/s up"));
        QCOMPARE(w.topAppLabel->text(), QStringLiteral("Top app: top.exe (6 sockets)"));
        // The package is shown as stored: an allowance of 0 is formatted as 0 here, even though
        // the percentage counts it as 1 byte.
        QCOMPARE(w.statusLabel->text(),
                 QStringLiteral("Applications: 2    Today: 2.0 KB    Month: %1    Package: %2")
                     .arg(formatBytes(monthBytes), formatBytes(limitBytes)));
    }

    // An empty census has no first record to name, so the label must fall back to its waiting text
    // and not read one.
    void topAppWithoutCensus() {
        WindowHarness<> h;
        h.window.refreshDashboard();
        QCOMPARE(h.window.topAppLabel->text(), QStringLiteral("Top app: waiting for activity"));
        QCOMPARE(h.window.activeAppsCard.valueLabel->text(), QStringLiteral("0"));
    }

    // A row is an application's by its roles, never by its text: processes
    // named like the window's own rows get application rows, and the This
    // PC and no-match rows stay what they are.
    void rowRoles_data() {
        QTest::addColumn<QStringList>("processes");
        QTest::addColumn<QString>("search");
        // Per row: its application name, "<machine>" or "<none>".
        QTest::addColumn<QStringList>("rows");
        // The blanks around " chat.exe " must survive, which they would not if the name were
        // recovered by trimming the cell's text.
        QTest::newRow("processes named like the window's rows")
            << QStringList{"This PC", "No matching apps", "System overview", " chat.exe "} << ""
            << QStringList{"<machine>", "This PC", "No matching apps", "System overview",
                           " chat.exe "};
        // While This PC is shown, a search without a match leaves that row alone, with no message
        // row below it.
        QTest::newRow("nothing matches")
            << QStringList{"This PC"} << "zzz" << QStringList{"<machine>"};
    }
    void rowRoles() {
        QFETCH(QStringList, processes);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        for (int i = 0; i < processes.size(); ++i)
            w.apps.append(censusRecord(processes[i], quint32(100 + i), quint32(10 - i)));
        w.dashboardSearch = search;
        const auto shownRows = [&] {
            w.refreshDashboard();
            QStringList shown;
            for (int row = 0; row < w.appTable->rowCount(); ++row) {
                const QString name = rowAppName(w.appTable, row);
                shown << (isMachineRow(w.appTable, row) ? QStringLiteral("<machine>")
                          : name.isEmpty()              ? QStringLiteral("<none>")
                                                        : name);
            }
            return shown;
        };
        w.showSystemRow = true;
        QCOMPARE(shownRows(), rows);
        // Without the This PC row, the same rows, or the one that says
        // nothing matches.
        rows.removeAll(QStringLiteral("<machine>"));
        w.showSystemRow = false;
        // With every process filtered out and This PC off, the one row left belongs to neither an
        // application nor the machine.
        QCOMPARE(shownRows(), rows.isEmpty() ? QStringList{"<none>"} : rows);
    }

    void pathsRecorded() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // One path is for an application outside the census, the other for one that is in it but
        // now comes without a path, so keeping and overwriting are both covered.
        w.appPaths.insert("gone.exe", "/old/gone.exe");
        w.appPaths.insert("a.exe", "/old/a.exe");
        w.apps = {censusRecord("a.exe", 1, 1, 0), censusRecord("b.exe", 2, 1, 0, "/bin/b.exe"),
                  censusRecord("hidden.exe", 3, 1, 0, "/bin/hidden.exe")};
        w.dashboardSearch = "exe";
        // The search matches all three records, so it is the cap of 2 that keeps "hidden.exe" off
        // the list.
        w.maxTableRows = 2;
        w.refreshDashboard();
        // The fallback "missing" tells an entry with an empty path from an entry that was removed.
        QCOMPARE(w.appPaths.value("a.exe", "missing"), QString()); // overwritten, also empty
        QCOMPARE(w.appPaths.value("b.exe"), QStringLiteral("/bin/b.exe"));
        QVERIFY(!w.appPaths.contains("hidden.exe")); // not listed: beyond the cap
        // A refresh only writes the paths of listed rows and does not clear out old entries.
        QCOMPARE(w.appPaths.value("gone.exe"), QStringLiteral("/old/gone.exe"));
        QVERIFY(w.appIcons.contains("a.exe"));
        QVERIFY(!w.appIcons.contains("hidden.exe"));
    }

    void appIconChoice() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        const QImage site = iconImage(QIcon(assetPath("kelvo-site-icon.svg")));
        // Without this check, an asset that failed to load would give a null image, and two null
        // images compare equal.
        QVERIFY(!site.isNull());

        // No recorded path: the site icon.
        QCOMPARE(iconImage(w.appIcon("kelvo-no-such-app")), site);
        // A recorded path that does not exist: the site icon too.
        w.appPaths.insert("kelvo-missing-file", "/nonexistent/kelvo-missing-file");
        QCOMPARE(iconImage(w.appIcon("kelvo-missing-file")), site);
        // An existing executable: the platform's file icon.
        w.appPaths.insert("kelvo-test-binary", QCoreApplication::applicationFilePath());
        // The running test's own executable is a file that is sure to exist, whatever the machine.
        const QIcon fileIcon = w.appIcon("kelvo-test-binary");
        QVERIFY(!fileIcon.isNull());
        QVERIFY(iconImage(fileIcon) != site);
    }

    void appIconIsCached() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // The first request, made with no path recorded, decides the icon and stores it under the
        // name. A path therefore has to be recorded before that request to have an effect.
        const QIcon first = w.appIcon("kelvo-late-path");
        // The path arrives later: the icon decided first is kept.
        w.appPaths.insert("kelvo-late-path", QCoreApplication::applicationFilePath());
        // Copies of one QIcon share their cache key, so equal keys show that the stored icon was
        // handed out again and not an equal one made anew.
        QCOMPARE(w.appIcon("kelvo-late-path").cacheKey(), first.cacheKey());
        QCOMPARE(w.appIcons.value("kelvo-late-path").cacheKey(), first.cacheKey());
    }

    void searchField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("active");
        QTest::newRow("text") << "Chat"
                              << "Chat" << true;
        QTest::newRow("padded text") << "  Chat "
                                     << "Chat" << true;
        // Blanks are trimmed away, so a field holding nothing else counts as no search and all six
        // applications stay listed.
        QTest::newRow("blanks only") << "   "
                                     << "" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }
    void searchField() {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(bool, active);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        fillCensus(w);
        w.searchEdit->setText("x"); // so that every row's text is a change
        // A line edit signals textChanged only when its text differs, so the "empty" row would
        // test nothing on a field that was already empty.
        w.searchEdit->setText(text);
        QCOMPARE(w.dashboardSearch, search);
        // The property follows the trimmed text, not whether the field holds characters.
        QCOMPARE(w.searchEdit->property("active").toBool(), active);
        QCOMPARE(listedNames(w).size(), search.isEmpty() ? 6 : 1);
    }
};

// Creates a full QApplication, which the widgets of the window need.
QTEST_MAIN(DashboardTableTest)
#include "test_dashboard_table.moc"
