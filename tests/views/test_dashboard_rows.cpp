// Which applications the dashboard lists for a tab, filter, search and row
// cap, without a window.
#include "views/dashboard_rows.h"

#include "census_records.h"

#include <QTest>

// Calls dashboardRows directly with a fixed census and rule map, so a failure here points at the
// choice of rows and not at the table that shows them.
class DashboardRowsTest : public QObject {
    Q_OBJECT

private slots:
    void listed_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"browser", "game", "idle", "mail", "sync"};
        QTest::newRow("everything") << "Activity"
                                    << "All"
                                    << "" << 100 << all;
        // Order matters in the comparison: a capped list must be the first entries of the census,
        // not any two of them.
        QTest::newRow("cap keeps census order") << "Activity"
                                                << "All"
                                                << "" << 2 << QStringList{"browser", "game"};
        QTest::newRow("negative cap lists nothing") << "Activity"
                                                    << "All"
                                                    << "" << -1 << QStringList{};
        // "sync" has a rule too, but only a priority, which is not enough for this tab.
        QTest::newRow("rule list: limited or blocked") << "Rule List"
                                                       << "All"
                                                       << "" << 100 << QStringList{"game", "mail"};
        QTest::newRow("blocker tab") << "Blocker"
                                     << "All"
                                     << "" << 100 << QStringList{"game"};
        QTest::newRow("unknown tab") << "Somewhere"
                                     << "All"
                                     << "" << 100 << QStringList{};
        // The two socket counts are taken together: "sync" has 0 and 1 and is listed, while "idle"
        // has 0 and 0 and is not.
        QTest::newRow("active: holds a socket")
            << "Activity"
            << "Active"
            << "" << 100 << QStringList{"browser", "game", "mail", "sync"};
        QTest::newRow("limited filter") << "Activity"
                                        << "Limited"
                                        << "" << 100 << QStringList{"mail"};
        QTest::newRow("high priority, without any limit") << "Activity"
                                                          << "High Priority"
                                                          << "" << 100 << QStringList{"sync"};
        QTest::newRow("unknown filter") << "Activity"
                                        << "Other"
                                        << "" << 100 << QStringList{};
        QTest::newRow("search ignores case") << "Activity"
                                             << "All"
                                             << "MA" << 100 << QStringList{"mail"};
        // The digits may stand anywhere in the pid: "30" is found inside 3030 and in no other pid
        // or name of this census.
        QTest::newRow("search finds the pid's digits") << "Activity"
                                                       << "All"
                                                       << "30" << 100 << QStringList{"idle"};
        // The three conditions narrow each other: the tab leaves "game" and "mail", the filter
        // drops "mail", and "ga" still matches "game".
        QTest::newRow("tab, filter and search together") << "Rule List"
                                                         << "Blocked"
                                                         << "ga" << 100 << QStringList{"game"};
        // "browser" comes first in the census but is not on this tab. If skipped records used up
        // the cap of 1, the list would be empty instead of holding "game".
        QTest::newRow("cap counts listed rows only") << "Rule List"
                                                     << "All"
                                                     << "" << 1 << QStringList{"game"};
    }
    void listed() {
        QFETCH(QString, tab);
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(int, maxRows);
        QFETCH(QStringList, expected);
        // The rows come back as pointers, so the census is a named local that outlives the loop
        // reading them. Its pids and socket counts are chosen so that the searches and the Active
        // filter above tell the records apart.
        const QVector<AppUsage> apps{
            censusRecord("browser", 10, 5, 1), censusRecord("game", 20, 2, 2),
            censusRecord("idle", 3030, 0, 0), censusRecord("mail", 40, 1, 0),
            censusRecord("sync", 50, 0, 1)};
        // "browser" and "idle" get no entry, which covers applications without a rule. The others
        // start from a default AppRule, made by the map's operator[], with one field changed.
        QMap<QString, AppRule> rules;
        rules["game"].blocked = true;
        rules["mail"].dlLimit = true;
        rules["sync"].priority = "High";
        rules["gone"].blocked = true; // a rule without a running application
        QStringList names;
        for (const AppUsage *row : dashboardRows(apps, rules, tab, filter, search, maxRows))
            names.append(row->name);
        QCOMPARE(names, expected);
    }
};

// Runs with a QCoreApplication only, so the test needs no display; a widget created here would
// fail.
QTEST_GUILESS_MAIN(DashboardRowsTest)
#include "test_dashboard_rows.moc"
