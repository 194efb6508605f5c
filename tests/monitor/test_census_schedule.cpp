// Which ticks take the census: every one while somebody looks unless nothing
// moved, and at least one every few seconds whoever looks.

#include "monitor/census_schedule.h"

#include <QTest>

namespace {

// Builds a successful reading from key and received-byte pairs. The sent count is half the
// received one by integer division, so going from 100 to 101 received leaves sent at 50 and moves
// a single counter.
InterfaceTotals reading(QVector<std::pair<QString, quint64>> counters) {
    InterfaceTotals totals;
    totals.ok = true;
    for (const auto &[key, rx] : counters) {
        InterfaceCounters interface;
        interface.key = key;
        interface.name = key;
        interface.rxBytes = rx;
        interface.txBytes = rx / 2;
        totals.interfaces.append(interface);
    }
    return totals;
}

// Socket counts marked as available, with the UDP count fixed and the other fields left at their
// defaults. Allocated follows in-use, so counts(7) and counts(8) differ in both TCP figures: 7 and
// 8 against 8 and 9.
SocketCounts counts(quint64 tcp) {
    SocketCounts sockets;
    sockets.available = true;
    sockets.tcpInUse = tcp;
    sockets.tcpAllocated = tcp + 1;
    sockets.udpInUse = 3;
    return sockets;
}

} // namespace

// QTest columns and QFETCH need these types known to the meta-type system. The macro has to stand
// at global scope, so it comes after the unnamed namespace closes.
Q_DECLARE_METATYPE(InterfaceTotals)
Q_DECLARE_METATYPE(SocketCounts)

class CensusScheduleTest : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of the 5 s limit, 4999 ms and 5000 ms, for a watched and a hidden
    // schedule. A tick at -1 ms, earlier than the census, is due in both cases.
    void due_data() {
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<qint64>("sinceMs");
        QTest::addColumn<bool>("due");
        // After a census at 10 s, a tick `sinceMs` later.
        QTest::newRow("watched, moved, 1 s") << true << false << qint64(1000) << true;
        QTest::newRow("watched, quiet, 1 s") << true << true << qint64(1000) << false;
        QTest::newRow("watched, quiet, 4.999 s") << true << true << qint64(4999) << false;
        QTest::newRow("watched, quiet, 5 s") << true << true << qint64(5000) << true;
        QTest::newRow("watched, quiet, clock back") << true << true << qint64(-1) << true;
        QTest::newRow("hidden, moved, 1 s") << false << false << qint64(1000) << false;
        QTest::newRow("hidden, quiet, 1 s") << false << true << qint64(1000) << false;
        QTest::newRow("hidden, moved, 4.999 s") << false << false << qint64(4999) << false;
        QTest::newRow("hidden, moved, 5 s") << false << false << qint64(5000) << true;
        QTest::newRow("hidden, quiet, 5 s") << false << true << qint64(5000) << true;
        QTest::newRow("hidden, moved, clock back") << false << false << qint64(-1) << true;
    }
    // Makes three calls on one schedule, which remembers its last census between them, so their
    // order matters. In the 4999 ms row the second call is skipped and the third, 5999 ms after
    // the census, is due. In the 5000 ms row the second call takes the census, so the third comes
    // only 1000 ms after one and is not due.
    void due() {
        QFETCH(bool, watched);
        QFETCH(bool, quiet);
        QFETCH(qint64, sinceMs);
        QFETCH(bool, due);
        CensusSchedule schedule;
        // The first tick always takes one, whoever looks and whatever moved.
        QVERIFY(schedule.due(watched, quiet, 10000));
        QCOMPARE(schedule.due(watched, quiet, 10000 + sinceMs), due);
        // A census taken starts the gap again; one skipped does not.
        QCOMPARE(schedule.due(watched, true, 10000 + sinceMs + 1000),
                 !due && sinceMs + 1000 >= CensusSchedule::longestGapMs);
    }

    // Apart from the first row, each one departs from the census state in a single respect, so a
    // comparison that overlooks that respect fails under its own row name.
    void quiet_data() {
        QTest::addColumn<InterfaceTotals>("now");
        QTest::addColumn<SocketCounts>("socketsNow");
        QTest::addColumn<bool>("quiet");
        // Must equal the census reading that quiet() builds, or the rows made from it would differ
        // in more than they name.
        const InterfaceTotals base = reading({{"lo", 100}, {"eth0", 5000}});
        InterfaceTotals failed = base;
        failed.ok = false;
        InterfaceTotals sent = base;
        // Edited by hand because reading() ties sent to received: here sent goes from 2500 to 2501
        // while received stays at 5000.
        sent.interfaces[1].txBytes += 1;
        InterfaceTotals renamed = base;
        // Name, counters and number of interfaces stay the same, so the key alone tells the two
        // readings apart.
        renamed.interfaces[1].key = "eth1";
        SocketCounts orphan = counts(7);
        orphan.tcpOrphan = 1;
        SocketCounts timeWait = counts(7);
        timeWait.tcpTimeWait = 1;
        SocketCounts udp6 = counts(7);
        udp6.udp6InUse = 1;
        QTest::newRow("nothing moved") << base << counts(7) << true;
        QTest::newRow("loopback received")
            << reading({{"lo", 101}, {"eth0", 5000}}) << counts(7) << false;
        QTest::newRow("eth0 sent") << sent << counts(7) << false;
        QTest::newRow("an interface went") << reading({{"lo", 100}}) << counts(7) << false;
        // The new interface has carried nothing, so a comparison of summed counters would miss it.
        QTest::newRow("an interface came")
            << reading({{"lo", 100}, {"eth0", 5000}, {"wg0", 0}}) << counts(7) << false;
        QTest::newRow("another interface in its place") << renamed << counts(7) << false;
        QTest::newRow("reading failed") << failed << counts(7) << false;
        QTest::newRow("a TCP socket opened") << base << counts(8) << false;
        QTest::newRow("a connection orphaned") << base << orphan << false;
        QTest::newRow("a connection into time-wait") << base << timeWait << false;
        QTest::newRow("an IPv6 UDP socket") << base << udp6 << false;
        QTest::newRow("counts not available now") << base << SocketCounts{} << false;
    }
    void quiet() {
        QFETCH(InterfaceTotals, now);
        QFETCH(SocketCounts, socketsNow);
        QFETCH(bool, quiet);
        const InterfaceTotals atCensus = reading({{"lo", 100}, {"eth0", 5000}});
        QCOMPARE(quietSinceCensus(atCensus, counts(7), now, socketsNow), quiet);
    }

    // Counts that were not to be had at the census say nothing about now,
    // nor does a census reading that failed.
    void nothingKnownAtCensus() {
        const InterfaceTotals now = reading({{"lo", 100}});
        // Both sides are identical here, so equality alone must not pass for quiet.
        QVERIFY(!quietSinceCensus(now, SocketCounts{}, now, SocketCounts{}));
        InterfaceTotals failed = now;
        failed.ok = false;
        QVERIFY(!quietSinceCensus(failed, counts(1), now, counts(1)));
    }

    // The two "before" columns describe the call preceding the one under test, since the answer
    // depends on both. For instance, a quiet tick with unchanged figures is still due when the
    // tick before it took a census, or when nothing was shown then.
    void tableRefresh_data() {
        QTest::addColumn<bool>("beforeShown");
        QTest::addColumn<bool>("beforeCensus");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("census");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("due");
        QTest::newRow("quiet after quiet") << true << false << true << false << false << false;
        QTest::newRow("a figure moved") << true << false << true << false << true << true;
        QTest::newRow("a census") << true << false << true << true << false << true;
        QTest::newRow("quiet after a census") << true << true << true << false << false << true;
        QTest::newRow("shown after hidden") << false << false << true << false << false << true;
        // Being hidden outweighs both a census and a moved figure.
        QTest::newRow("hidden, a census") << true << false << false << true << true << false;
    }
    void tableRefresh() {
        QFETCH(bool, beforeShown);
        QFETCH(bool, beforeCensus);
        QFETCH(bool, shown);
        QFETCH(bool, census);
        QFETCH(bool, moved);
        QFETCH(bool, due);
        ShownFigures figures;
        figures.sessionBytes = 4000;
        figures.dayKey = QStringLiteral("2026-12-18");
        InterfaceTraffic eth0;
        eth0.key = eth0.name = QStringLiteral("eth0");
        eth0.up = true;
        figures.interfaces = {eth0};
        TableRefresh refresh;
        // The first call on a new object is due, having no earlier figures to compare with.
        QVERIFY(refresh.due(true, true, figures));
        // Only sets the state that the last call is compared with, so its result is left
        // unchecked.
        refresh.due(beforeShown, beforeCensus, figures);
        // Changes go into a copy, leaving the figures passed before as they were. Only the up flag
        // flips, so a difference without any traffic has to be enough for a rebuild.
        ShownFigures now = figures;
        if (moved)
            now.interfaces[0].up = false;
        QCOMPARE(refresh.due(shown, census, now), due);
    }
};

QTEST_MAIN(CensusScheduleTest)
#include "test_census_schedule.moc"
