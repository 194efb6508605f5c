// At the default size the application names stay readable: the Name column
// shows whole names, or keeps its share of the table when they are longer,
// whatever the other columns hold, and the rates are never cut; the table
// needs no horizontal scrolling.
#include "window_harness.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

class NameColumnTest : public QObject {
    Q_OBJECT

private slots:
    void nameKeepsItsShare_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("rulesPage");
        QTest::addColumn<QString>("name");
        for (const char *profile : {"Balanced", "Gaming", "Strict"})
            for (const char *name : {"app-%1", "a-rather-long-name-of-an-application-number-%1"}) {
                QTest::addRow("dashboard, %s, %s", profile, name)
                    << QString(profile) << false << QString(name);
                QTest::addRow("rules manager, %s, %s", profile, name)
                    << QString(profile) << true << QString(name);
            }
    }
    void nameKeepsItsShare() {
        QFETCH(QString, profile);
        QFETCH(bool, rulesPage);
        QFETCH(QString, name);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.resize(w.minimumSize());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVector<AppUsage> apps;
        for (quint32 pid = 1; pid <= 40; ++pid)
            apps.append(censusRecord(name.arg(pid), pid, 99));
        w.apps = apps;
        // Each application measured at about 1 MB/s: the longest rate texts.
        QVector<TcpSocketRow> before;
        QVector<TcpSocketRow> after;
        for (const AppUsage &app : apps) {
            TcpSocketRow row;
            row.cookie = app.pid;
            row.pid = app.pid;
            row.hasByteCounts = true;
            row.localAddress = ipv4(QStringLiteral("192.0.2.4"));
            before << row;
            row.bytesReceived = row.bytesAcked = 1048000;
            after << row;
        }
        ClosedTcpSockets closed;
        closed.available = true;
        w.appTraffic.update(appTrafficReading(before, closed, apps));
        w.appTraffic.update(appTrafficReading(after, closed, apps));
        w.appTrafficIntervalMs = 1000;
        w.applyProfile(profile);
        // Limits on, so that the limit columns show their longest texts.
        for (const AppUsage &app : apps) {
            AppRule &rule = w.rules[app.name];
            rule.dlLimit = rule.ulLimit = true;
        }
        if (rulesPage)
            w.showRulesPage();
        w.refreshDashboard();
        QTableWidget *table = rulesPage ? w.rulesTable : w.appTable;
        QTRY_VERIFY(table->isVisible());
        QTest::qWait(20);

        const int width = table->viewport()->width();
        const QHeaderView *header = table->horizontalHeader();
        const QAbstractItemView *view = table;
        const int nameWidth = header->sectionSize(0);
        const bool wholeNames = nameWidth >= view->sizeHintForColumn(0);
        QVERIFY2(wholeNames || nameWidth * 100 >= width * 35,
                 qPrintable(QStringLiteral("%1 of %2").arg(nameWidth).arg(width)));
        QCOMPARE(header->length(), width);
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        // The dashboard's rates are never cut: "1023.4..." would not say
        // whether it is KB/s or MB/s.
        if (!rulesPage) {
            QCOMPARE(table->item(1, 1)->text(), QStringLiteral("1023.4 KB/s")); // row 0: This PC
            for (int column : {1, 2})
                QVERIFY2(header->sectionSize(column) >= view->sizeHintForColumn(column),
                         qPrintable(QStringLiteral("rate column %1 cut").arg(column)));
        }
        // Another column is cut only when the name has no more than it needs.
        for (int column = 1; column < table->columnCount(); ++column)
            if (header->sectionSize(column) < view->sizeHintForColumn(column))
                QVERIFY2(nameWidth * 100 <= width * 36 || nameWidth <= view->sizeHintForColumn(0),
                         "a column is cut although the name has more than it needs");
    }
};

QTEST_MAIN(NameColumnTest)
#include "test_name_column.moc"
