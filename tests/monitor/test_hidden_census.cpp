// A window hidden to the tray or minimised, with the mini monitor off, takes
// the census only every few seconds and rebuilds no table until it is shown
// again; the interface traffic is counted on every tick all the same.

#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QTableWidget>
#include <QTest>
#include <QTimer>

enum class Away { Shown, Hidden, Minimised };
Q_DECLARE_METATYPE(Away)

class HiddenCensusTest : public FreshEnvironmentTest {
    Q_OBJECT

    static bool listed(const SonderiWindow &w, const QString &name) {
        for (const AppUsage &app : w.apps)
            if (app.name == name)
                return true;
        return false;
    }
    static bool inTable(const SonderiWindow &w, const QString &name) {
        for (int row = 0; row < w.appTable->rowCount(); ++row)
            if (w.appTable->item(row, 0) && w.appTable->item(row, 0)->text().contains(name))
                return true;
        return false;
    }

private slots:
    void censusWhileNobodyLooks_data() {
        QTest::addColumn<Away>("away");
        QTest::addColumn<bool>("mini");
        QTest::addColumn<bool>("everyTick");
        QTest::newRow("window shown") << Away::Shown << false << true;
        QTest::newRow("hidden, mini monitor shown") << Away::Hidden << true << true;
        QTest::newRow("hidden, mini monitor off") << Away::Hidden << false << false;
        QTest::newRow("minimised, mini monitor off") << Away::Minimised << false << false;
    }
    void censusWhileNobodyLooks() {
        QFETCH(Away, away);
        QFETCH(bool, mini);
        QFETCH(bool, everyTick);
        fake->addInterface("eth0", 0, 0);
        fake->addProcess(100, "first", "/usr/bin/first");
        fake->addTcpOwned(100, 8080);
        fake->writeSocketTables();
        SonderiWindow w(fake->source());
        w.refreshTimer->stop();
        qint64 now = 0;
        w.monotonicMs = [&now] { return now; };
        w.show();
        w.tick();
        QVERIFY(inTable(w, "first"));
        if (mini)
            w.setMiniMonitorEnabled(true);
        const bool hidden = away != Away::Shown;
        if (away == Away::Hidden)
            w.hide();
        else if (away == Away::Minimised)
            w.setWindowState(w.windowState() | Qt::WindowMinimized);

        fake->addProcess(200, "second", "/usr/bin/second");
        fake->addTcpOwned(200, 9090);
        fake->writeSocketTables();
        now += 1000;
        fake->setCounters("eth0", 500, 0);
        w.tick();
        QCOMPARE(w.todayBytes, 500ULL); // counted whoever looks
        QCOMPARE(listed(w, "second"), everyTick);
        QCOMPARE(inTable(w, "second"), !hidden);

        now += CensusSchedule::unwatchedIntervalMs - 1000;
        w.tick();
        QVERIFY(listed(w, "second"));
        QCOMPARE(inTable(w, "second"), !hidden);
        // Shown again: the tables are brought up to date at once.
        if (away == Away::Minimised)
            w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
        else
            w.show();
        QVERIFY(inTable(w, "second"));
    }
};

QTEST_MAIN(HiddenCensusTest)
#include "test_hidden_census.moc"
