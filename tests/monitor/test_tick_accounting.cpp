/*
 * Drives a SonderiWindow over a fake interface tree and checks what ticks do to rates, peaks,
 * totals, period keys, alert flags and the settings store. A test first lays out interfaces and
 * stored keys, then builds the window, because construction both loads the store and reads the
 * counters that later ticks are measured against. After that it changes counters, the date or the
 * clock and calls tick() by hand, so no result depends on real time passing. The window reads the
 * date and the clock through two replaceable functions, which here return the fixture's own
 * fields. Store tests then look at the file itself, by value or by inode and time.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>

#include <sys/stat.h>

class TickAccountingTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> w;
    // Mid-month, so that a day either way stays in the period 2026-03 while the renewal day is 1.
    // Tests that want a new period jump to 1 April or move the renewal day.
    QDate today{2026, 3, 10};
    // The window's clock in milliseconds. Tests advance it, set it outright, or in one row of
    // ratePerSecond move it backwards.
    qint64 nowMs = 0;

    // Builds the window on the current fake tree; its construction takes the
    // baseline. The clock stands still unless a test moves it: a tick then
    // takes the timer's interval (a second by default), so its rate is its
    // bytes.
    void makeWindow() {
        // Interfaces and stored settings have to be in place before this line. What is added later
        // appears to the window as a change between two ticks.
        w = std::make_unique<SonderiWindow>(fake->source());
        w->refreshTimer->stop(); // the test drives every tick itself
        // The lambdas capture this and not a copied value, so assigning today or nowMs later in a
        // test is enough for the next tick to see it.
        w->currentDate = [this] { return today; };
        w->monotonicMs = [this] { return nowMs; };
        // The constructor ran before the clock was replaced. Setting the time of the last reading
        // again keeps the first interval from mixing two clocks: with nowMs at 50000 and a tick at
        // 51750 it is exactly 1750 ms.
        w->lastReadingMs = nowMs;
        // The window was loaded with the real date; without stored keys the
        // counters belong to the test's day.
        if (!kelvoStore().contains("dayKey")) {
            // A test that stores its own dayKey skips this block and keeps both stored keys, which
            // is how the tests of stored counters get their starting state.
            w->dayKey = today.toString(Qt::ISODate);
            w->monthKey = allowancePeriodKey(today, w->renewalDay);
        }
    }

    // The store file as last written (its inode and time): QSettings writes
    // a new file each time. Empty when there is none.
    QByteArray storeIdentity() const {
        struct stat st {};
        // A missing file gives an empty identity, so two looks at an absent store compare equal.
        if (::stat(QFile::encodeName(settings->storePath()).constData(), &st) != 0)
            return {};
        // Both parts are needed: a freed inode number can be used again, and two writes within a
        // test can fall in the same second, which the nanoseconds tell apart.
        return QByteArray::number(quint64(st.st_ino)) + ' ' +
               QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
               QByteArray::number(qint64(st.st_mtim.tv_nsec));
    }

protected:
    // Qt Test runs every function and row on one object, so a date or clock moved by one test
    // would otherwise carry over into the next.
    void setUp() override {
        today = QDate(2026, 3, 10);
        nowMs = 0;
    }
    // Tests such as periodKeys build no window; resetting the empty pointer then does nothing.
    void tearDown() override { w.reset(); }

private slots:

    // ---- which interfaces count -------------------------------------------

    // Two cards and two relays; one tick moves each by a different amount.
    void countedSet_data() {
        // The four interfaces move by 1, 10, 100 and 1000 bytes, so the total shows which of them
        // were counted: 11 is eth0 and wlan0, 1001 is eth0 and veth0.
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<quint64>("download");
        QTest::newRow("automatic: the cards") << QStringList{} << 11ULL;
        QTest::newRow("a relay chosen alone") << QStringList{"br0"} << 100ULL;
        QTest::newRow("a card and a relay") << QStringList{"eth0", "veth0"} << 1001ULL;
        // A choice that names only an absent interface is still a choice. Falling back to the
        // automatic set would give 11 here.
        QTest::newRow("absent interface counts nothing") << QStringList{"wwan0"} << 0ULL;
        // Some of these are near misses of eth0. The zero shows that names are matched exactly,
        // with no trimming, case folding or path handling.
        QTest::newRow("garbage names count nothing")
            << QStringList{"", "../eth0", "eth0 ", "ETH0", "\x01"} << 0ULL;
    }
    void countedSet() {
        QFETCH(QStringList, chosen);
        QFETCH(quint64, download);
        fake->addInterface("eth0", 5000, 0);
        fake->addInterface("wlan0", 5000, 0);
        fake->addVirtualInterface("br0", 5000, 0);
        fake->addVirtualInterface("veth0", 5000, 0);
        kelvoStore().setValue("countedInterfaces", chosen);
        makeWindow();
        QCOMPARE(w->countedInterfaces, chosen); // kept as typed
        fake->setCounters("eth0", 5001, 0);
        fake->setCounters("wlan0", 5010, 0);
        fake->setCounters("br0", 5100, 0);
        fake->setCounters("veth0", 6000, 0);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, download);
        // The two figures agree only because nothing is uploaded and the still clock makes the
        // tick last one second, so the rate equals the bytes.
        QCOMPARE(w->monthBytes, download);
        // Every interface is listed with what it carried, counted or not.
        QCOMPARE(w->interfaceTraffic.size(), 4);
        for (const InterfaceTraffic &i : w->interfaceTraffic)
            QVERIFY(i.rxBytes > 0);
    }

    void chosenInterfaceThatAppearsStartsFromABaseline() {
        fake->addInterface("eth0", 0, 0);
        kelvoStore().setValue("countedInterfaces", QStringList{"wwan0"});
        makeWindow();
        // eth0 would count under the automatic choice, but the stored list names only wwan0, so
        // its 200 bytes leave the month at zero.
        fake->setCounters("eth0", 100, 100);
        w->tick();
        QCOMPARE(w->monthBytes, 0ULL);
        // wwan0 arrives with 7 GiB and 1 GiB already on its counters. The tick that first sees it
        // counts none of that; the next one counts 50 + 5 = 55.
        fake->addInterface("wwan0", 7ULL << 30, 1ULL << 30);
        w->tick();
        QCOMPARE(w->monthBytes, 0ULL);
        fake->setCounters("wwan0", (7ULL << 30) + 50, (1ULL << 30) + 5);
        w->tick();
        QCOMPARE(w->monthBytes, 55ULL);
    }

    void interfaceThatAppearsUnchosenIsListedNotCounted() {
        fake->addInterface("eth0", 0, 0);
        kelvoStore().setValue("countedInterfaces", QStringList{"eth0"});
        makeWindow();
        fake->addInterface("wlan0", 0, 0);
        w->tick();
        fake->setCounters("eth0", 10, 0);
        fake->setCounters("wlan0", 500, 0);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 10ULL);
        QCOMPARE(w->interfaceTraffic.size(), 2);
        // The list is read by position, so the name is checked first to show that the flags below
        // belong to wlan0.
        const InterfaceTraffic &wlan = w->interfaceTraffic[1];
        QCOMPARE(wlan.name, QStringLiteral("wlan0"));
        // The two flags answer different questions: whether the automatic choice would take the
        // interface, and whether the choice in force does. They differ here because the list names
        // only eth0.
        QVERIFY(wlan.countedAutomatically);
        QVERIFY(!wlan.counted);
        QCOMPARE(wlan.rxBytes, 500ULL);
    }

    void changingTheChoiceStartsFromABaseline() {
        fake->addInterface("eth0", 0, 0);
        fake->addVirtualInterface("br0", 9ULL << 30, 0);
        makeWindow();
        fake->setCounters("eth0", 10, 0);
        fake->setCounters("br0", (9ULL << 30) + 300, 0);
        w->tick();
        QCOMPARE(w->monthBytes, 10ULL);
        // Set on the window directly, without the store; the next tick already works with the new
        // list.
        w->countedInterfaces = {"br0"};
        fake->setCounters("eth0", 20, 0);
        fake->setCounters("br0", (9ULL << 30) + 700, 0);
        w->tick(); // br0 only now counted: its baseline; eth0 no longer counts
        QCOMPARE(w->monthBytes, 10ULL);
        fake->setCounters("eth0", 30, 0);
        fake->setCounters("br0", (9ULL << 30) + 750, 0);
        // br0 moved from 700 to 750 above its 9 GiB, so the month goes from 10 to 60. The 10 bytes
        // of eth0 are ignored.
        w->tick();
        QCOMPARE(w->monthBytes, 60ULL);
        w->countedInterfaces.clear(); // back to automatic: eth0 from a baseline
        // eth0 stood at 30 at the last tick but was not counted then, so the 15 bytes up to 45 are
        // dropped. Only the step from 45 to 46 counts, giving 61.
        fake->setCounters("eth0", 45, 0);
        w->tick();
        QCOMPARE(w->monthBytes, 60ULL);
        fake->setCounters("eth0", 46, 0);
        w->tick();
        QCOMPARE(w->monthBytes, 61ULL);
    }

    void renamedInterfaceStartsFromABaseline() {
        fake->addInterface("eth0", 1000, 0);
        makeWindow();
        // The baseline goes with the name: enp3s0 is a new interface to the window, so the 400
        // bytes moved across the rename are not counted, and only the later 50 are.
        fake->renameInterface("eth0", "enp3s0");
        fake->setCounters("enp3s0", 1400, 0);
        w->tick();
        QCOMPARE(w->monthBytes, 0ULL);
        fake->setCounters("enp3s0", 1450, 0);
        w->tick();
        QCOMPARE(w->monthBytes, 50ULL);
    }

    // ---- rates per second ---------------------------------------------------

    void ratePerSecond_data() {
        QTest::addColumn<int>("timerMs"); // the refresh interval set
        QTest::addColumn<qint64>("measuredMs");
        QTest::addColumn<quint64>("bytes"); // moved in the tick, each way
        QTest::addColumn<quint64>("rate");
        QTest::newRow("500 ms timer") << 500 << qint64(500) << 1000ULL << 2000ULL;
        QTest::newRow("1000 ms timer") << 1000 << qint64(1000) << 1000ULL << 1000ULL;
        QTest::newRow("10 000 ms timer") << 10000 << qint64(10000) << 50000ULL << 5000ULL;
        // The measured time divides the bytes, not the timer's setting: 3500 bytes in 1750 ms are
        // 2000 a second, where dividing by the set 1000 ms would give 3500.
        QTest::newRow("late timer") << 1000 << qint64(1750) << 3500ULL << 2000ULL;
        QTest::newRow("early timer") << 1000 << qint64(800) << 1000ULL << 1250ULL;
        // A measured time of zero cannot divide anything, so the set interval stands in: 700 bytes
        // over 500 ms are 1400 a second.
        QTest::newRow("clock did not move: the timer's interval")
            << 500 << qint64(0) << 700ULL << 1400ULL;
        QTest::newRow("clock went back: the timer's interval")
            << 1000 << qint64(-40) << 700ULL << 700ULL;
        // Three times 2^32 bytes in a quarter of a second make twelve times 2^32 a second, so
        // neither the bytes nor the rate may pass through a 32-bit value.
        QTest::newRow("beyond 4 GiB in a second")
            << 250 << qint64(250) << (3ULL << 32) << (12ULL << 32);
    }
    void ratePerSecond() {
        QFETCH(int, timerMs);
        QFETCH(qint64, measuredMs);
        QFETCH(quint64, bytes);
        QFETCH(quint64, rate);
        kelvoStore().setValue("refreshIntervalMs", timerMs);
        fake->addInterface("eth0", 0, 0);
        // Starts well above zero so that the row with -40 ms gives a clock that went back, to
        // 49960, and not a negative time.
        nowMs = 50000;
        makeWindow();
        nowMs += measuredMs;
        fake->setCounters("eth0", bytes, bytes / 2);
        w->tick();
        // The interval is reported as measured, even when it is 0 or -40; only the rate falls back
        // to the timer's setting.
        QCOMPARE(w->lastTickIntervalMs, measuredMs);
        QCOMPARE(w->lastDownloadBytes, rate);
        QCOMPARE(w->lastUploadBytes, rate / 2);
        QCOMPARE(w->peakDownloadBytes, rate);
        QCOMPARE(w->monthBytes, bytes + bytes / 2); // totals take the bytes, not the rate
        QCOMPARE(w->sessionBytes, bytes + bytes / 2);
    }

    void firstTickAfterAPauseSpreadsItsBytesOverThePause() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        nowMs += 1000;
        fake->setCounters("eth0", 2000, 0);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 2000ULL);
        w->paused = true;
        // Paused ticks let the clock run but leave the time of the last reading alone, so the
        // whole pause belongs to the first tick after it.
        for (int i = 0; i < 30; ++i) {
            nowMs += 1000;
            w->tick();
        }
        w->paused = false;
        nowMs += 1000;
        // 62000 bytes over 30 paused seconds and one more are 2000 a second. Divided by the
        // timer's one second they would show as 62000 and leave a false peak for the session.
        fake->setCounters("eth0", 2000 + 62000, 0);
        w->tick();
        QCOMPARE(w->lastTickIntervalMs, qint64(31000));
        QCOMPARE(w->lastDownloadBytes, 2000ULL);
        QCOMPARE(w->peakDownloadBytes, 2000ULL);
        QCOMPARE(w->monthBytes, 64000ULL);
    }

    void failedReadingLeavesTheIntervalToTheNextGoodOne() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        nowMs += 1000;
        fake->removeInterfaceTable();
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 0ULL);
        nowMs += 1000;
        // Puts the table back with 4000 bytes moved. The failed tick did not take its second away,
        // so the rate is 4000 over 2000 ms, or 2000 a second.
        fake->addInterface("eth0", 4000, 0);
        w->tick();
        QCOMPARE(w->lastTickIntervalMs, qint64(2000));
        QCOMPARE(w->lastDownloadBytes, 2000ULL);
    }

    void periodKeys_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("renewalDay");
        QTest::addColumn<QString>("key");
        QTest::newRow("day 1 is the calendar month") << QDate(2026, 3, 1) << 1 << "2026-03";
        // The key names the month in which the period began: with renewal on the 15th, 14 March
        // still belongs to the period that started in February, and 10 January to the one from
        // December of the year before.
        QTest::newRow("day before renewal") << QDate(2026, 3, 14) << 15 << "2026-02";
        QTest::newRow("renewal day starts the period") << QDate(2026, 3, 15) << 15 << "2026-03";
        QTest::newRow("across the year") << QDate(2026, 1, 10) << 15 << "2025-12";
        QTest::newRow("end of month") << QDate(2026, 2, 28) << 28 << "2026-02";
    }
    void periodKeys() {
        QFETCH(QDate, date);
        QFETCH(int, renewalDay);
        QFETCH(QString, key);
        QCOMPARE(allowancePeriodKey(date, renewalDay), key);
    }

    void firstTickCountsOnlyTrafficSinceStart() {
        fake->addInterface("eth0", 1000000, 500000);
        makeWindow();
        QCOMPARE(w->currentRxBytes, 1000000ULL);
        // Construction leaves the same reading in the current and the previous sums; one direction
        // of each is checked here.
        QCOMPARE(w->previousTxBytes, 500000ULL);
        fake->setCounters("eth0", 1001500, 500700);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 1500ULL);
        QCOMPARE(w->lastUploadBytes, 700ULL);
        QCOMPARE(w->sessionBytes, 2200ULL);
        QCOMPARE(w->todayBytes, 2200ULL);
        QCOMPARE(w->monthBytes, 2200ULL);
        QCOMPARE(w->currentRxBytes, 1001500ULL);
        // The tick's reading becomes the previous one, so the next tick measures from 1001500 and
        // cannot count the 1500 bytes twice.
        QCOMPARE(w->previousRxBytes, 1001500ULL);
    }

    // Interfaces that never count, whatever their counters do.
    void excludedInterfaces_data() {
        QTest::addColumn<QString>("operstate");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("counted");
        QTest::newRow("loopback") << "unknown" << 772 << "0x9" << false;
        // The type alone rules this one out: neither an operstate of up nor other flags bring it
        // in.
        QTest::newRow("loopback even if up") << "up" << 772 << "0x41" << false;
        QTest::newRow("down") << "down" << 1 << "0x1003" << false;
        QTest::newRow("dormant") << "dormant" << 1 << "0x1043" << false;
        QTest::newRow("lower layer down") << "lowerlayerdown" << 1 << "0x1003" << false;
        // With an unknown operstate the flags decide. This row and the next are alike but for the
        // 0x40 bit, which is set here and clear there.
        QTest::newRow("unknown, up and running (tunnel)") << "unknown" << 65534 << "0x10d1" << true;
        QTest::newRow("unknown, up but not running") << "unknown" << 65534 << "0x1091" << false;
        // An operstate of up is enough by itself: these flags lack the 0x40 bit that the unknown
        // rows depend on.
        QTest::newRow("up") << "up" << 1 << "0x1003" << true;
    }
    void excludedInterfaces() {
        QFETCH(QString, operstate);
        QFETCH(int, type);
        QFETCH(QString, flags);
        QFETCH(bool, counted);
        // eth0 moves 50 and 10 bytes in every row, so an excluded if1 shows as exactly those
        // numbers and a counted one adds 4000 and 1000 to them.
        fake->addInterface("eth0", 100, 100);
        fake->addInterface("if1", 5000, 5000, operstate, type, flags);
        makeWindow();
        fake->setCounters("eth0", 150, 110);
        fake->setCounters("if1", 9000, 6000);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, counted ? 4050ULL : 50ULL);
        QCOMPARE(w->lastUploadBytes, counted ? 1010ULL : 10ULL);
    }

    void interfaceThatComesUpBringsNoFalseTraffic() {
        fake->addInterface("eth0", 1000, 1000);
        makeWindow();
        // A VPN comes up with a large lifetime counter between two ticks.
        fake->addInterface("tun0", 50ULL << 30, 10ULL << 30, "unknown", 65534, "0x10d1");
        // eth0 moves in the same tick in which tun0 appears. Subtracting the old sum from the new
        // one would report more than 50 GiB; the expected 100 needs a difference for each
        // interface.
        fake->setCounters("eth0", 1100, 1050);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 100ULL);
        QCOMPARE(w->lastUploadBytes, 50ULL);
        QCOMPARE(w->currentRxBytes, 1100ULL + (50ULL << 30)); // the sums still cover both
        // From now on the new interface counts like any other.
        fake->setCounters("tun0", (50ULL << 30) + 400, (10ULL << 30) + 40);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 400ULL);
        QCOMPARE(w->lastUploadBytes, 40ULL);
        // The first tick gave 100 + 50 and the second 400 + 40. Nothing of the tunnel's 60 GiB
        // lifetime total is among them.
        QCOMPARE(w->monthBytes, 150ULL + 440ULL);
    }

    void interfaceDownAndBackUp() {
        fake->addInterface("eth0", 1000, 1000);
        fake->addInterface("wlan0", 7000, 7000);
        makeWindow();
        // Adding a name again replaces its entry; here only the operstate changes.
        fake->addInterface("wlan0", 7000, 7000, "down");
        fake->setCounters("eth0", 1010, 1010);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 10ULL); // the sums dropped; eth0 still counted
        QCOMPARE(w->currentRxBytes, 1010ULL);
        // It reconnects with counters restarted by the driver: only a new baseline.
        fake->addInterface("wlan0", 300, 200);
        fake->setCounters("eth0", 1020, 1020);
        w->tick();
        // The fall from 7000 to 300 adds nothing and takes nothing away from the 10 bytes of eth0.
        QCOMPARE(w->lastDownloadBytes, 10ULL);
        fake->setCounters("wlan0", 350, 260);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 50ULL);
        QCOMPARE(w->lastUploadBytes, 60ULL);
    }

    void counterThatWentDownCountsZero() {
        fake->addInterface("eth0", 5000, 5000);
        makeWindow();
        // Each direction is judged by itself: the received counter fell and counts zero, while the
        // 1000 bytes sent still count. An unsigned 100 - 5000 would be a number close to 2^64.
        fake->setCounters("eth0", 100, 6000);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 0ULL);
        QCOMPARE(w->lastUploadBytes, 1000ULL);
        fake->setCounters("eth0", 180, 6000);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 80ULL); // measured from the lower value
    }

    void failedReadingKeepsTheBaseline() {
        fake->addInterface("eth0", 1000, 1000);
        makeWindow();
        fake->removeInterfaceTable();
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 0ULL);
        QCOMPARE(w->lastUploadBytes, 0ULL);
        // A table that cannot be read is not the same as an interface that went away. The baseline
        // of 1000 stays, so the next good reading of 1300 counts 300 and no traffic is lost.
        QCOMPARE(w->previousRxBytes, 1000ULL);
        fake->addInterface("eth0", 1300, 1100);
        w->tick();
        QCOMPARE(w->lastDownloadBytes, 300ULL);
        QCOMPARE(w->lastUploadBytes, 100ULL);
    }

    void failedStartReadingMakesTheFirstGoodOneTheBaseline() {
        fake->removeInterfaceTable();
        makeWindow();
        QCOMPARE(w->previousRxBytes, 0ULL);
        fake->addInterface("eth0", 40ULL << 30, 2ULL << 30);
        // The zeros left by the failed start are no baseline. Measuring from them would put 42 GiB
        // into the month at this tick.
        w->tick();
        QCOMPARE(w->monthBytes, 0ULL);
        fake->setCounters("eth0", (40ULL << 30) + 10, (2ULL << 30) + 5);
        w->tick();
        QCOMPARE(w->monthBytes, 15ULL);
    }

    void peaksAndSessionReset() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        fake->setCounters("eth0", 900, 100);
        w->tick();
        fake->setCounters("eth0", 1000, 400);
        w->tick();
        // The peaks come from different ticks: downloads were 900 and then 100, uploads 100 and
        // then 300.
        QCOMPARE(w->peakDownloadBytes, 900ULL);
        QCOMPARE(w->peakUploadBytes, 300ULL);
        QCOMPARE(w->sessionBytes, 1400ULL);
        w->resetSession();
        QCOMPARE(w->sessionBytes, 0ULL);
        QCOMPARE(w->peakDownloadBytes, 0ULL);
        QCOMPARE(w->peakUploadBytes, 0ULL);
        // Resetting the session clears its bytes and the peaks but leaves the allowance total
        // alone.
        QCOMPARE(w->monthBytes, 1400ULL);
    }

    void dayRollOver() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        fake->setCounters("eth0", 100, 0);
        w->tick();
        QCOMPARE(w->dayKey, QStringLiteral("2026-03-10"));
        QCOMPARE(w->todayBytes, 100ULL);
        today = today.addDays(1);
        fake->setCounters("eth0", 130, 0);
        w->tick();
        QCOMPARE(w->dayKey, QStringLiteral("2026-03-11"));
        QCOMPARE(w->todayBytes, 30ULL); // the tick that sees the new day counts to it
        QCOMPARE(w->monthBytes, 130ULL);
        // A clock set back is no new day: the traffic goes on into the
        // stored one.
        today = today.addDays(-5);
        // The date is now 6 March, earlier than the stored 11 March. The 10 bytes take the day
        // from 30 to 40 and the month from 130 to 140.
        fake->setCounters("eth0", 140, 0);
        w->tick();
        QCOMPARE(w->dayKey, QStringLiteral("2026-03-11"));
        QCOMPARE(w->todayBytes, 40ULL);
        QCOMPARE(w->monthBytes, 140ULL);
    }

    void allowancePeriodRollsOverOnTheRenewalDay() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        // As the Control Center applies a new renewal day: the period is
        // named anew.
        w->renewalDay = 15;
        today = QDate(2026, 3, 14);
        w->monthKey = allowancePeriodKey(today, w->renewalDay);
        fake->setCounters("eth0", 100, 0);
        w->tick();
        QCOMPARE(w->monthKey, QStringLiteral("2026-02"));
        // Both flags are set by hand, without traffic near any limit, so that the change of period
        // has something to clear.
        w->warningAlertSent = true;
        w->criticalAlertSent = true;
        today = QDate(2026, 3, 15);
        fake->setCounters("eth0", 160, 0);
        w->tick();
        QCOMPARE(w->monthKey, QStringLiteral("2026-03"));
        // The tick that first sees the renewal day starts the total at zero and then adds its own
        // 60 bytes; the 100 of the old period are gone.
        QCOMPARE(w->monthBytes, 60ULL);
        QVERIFY(!w->warningAlertSent);
        QVERIFY(!w->criticalAlertSent);
        today = QDate(2026, 4, 1); // the calendar month changes, the period does not
        fake->setCounters("eth0", 170, 0);
        w->tick();
        QCOMPARE(w->monthKey, QStringLiteral("2026-03"));
        QCOMPARE(w->monthBytes, 70ULL);
    }

    // A counter stored at its 64-bit maximum stays there instead of wrapping
    // round to a small number at the next tick with traffic.
    void storedCountersAtTheirMaximumStayThere() {
        const quint64 max = std::numeric_limits<quint64>::max();
        {
            // The block ends the QSettings object, whose destructor writes pending values, before
            // the window is built and loads them.
            QSettings s = kelvoStore();
            s.setValue("dayKey", today.toString(Qt::ISODate));
            s.setValue("monthKey", "2026-03");
            s.setValue("todayBytes", QVariant::fromValue(max));
            // Ten below the maximum, so the tick's 1000 bytes go past it. Plain addition would
            // wrap to 989.
            s.setValue("monthBytes", QVariant::fromValue(max - 10));
        }
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        QCOMPARE(w->todayBytes, max);
        fake->setCounters("eth0", 500, 500);
        w->tick();
        QCOMPARE(w->todayBytes, max);
        QCOMPARE(w->monthBytes, max);
        QCOMPARE(w->sessionBytes, 1000ULL);
    }

    void storedKeysFromAnEarlierDayRollOverAtTheFirstTick() {
        {
            QSettings s = kelvoStore();
            s.setValue("dayKey", "2026-03-09");
            s.setValue("monthKey", "2026-03");
            s.setValue("todayBytes", 5000);
            s.setValue("monthBytes", 9000);
        }
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        QCOMPARE(w->todayBytes, 5000ULL); // loaded as stored
        fake->setCounters("eth0", 1, 0);
        w->tick();
        // The stored day is 9 March and the test's is the 10th, so the 5000 are dropped and this
        // tick's byte opens the new day. The period key still matches, so the month goes on from
        // 9000.
        QCOMPARE(w->todayBytes, 1ULL);
        QCOMPARE(w->monthBytes, 9001ULL);
    }

    void pauseFreezesEverythingAndResumeCoversThePause() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        w->paused = true;
        fake->setCounters("eth0", 500, 50);
        w->tick();
        w->tick();
        QCOMPARE(w->sessionBytes, 0ULL);
        // Paused ticks do not take in the counters at all: the 500 bytes are not even in the
        // current sum, and the baseline stays where construction left it.
        QCOMPARE(w->currentRxBytes, 0ULL);
        QVERIFY(!QFile::exists(settings->storePath())); // nothing saved while paused
        w->paused = false;
        w->tick();
        // The clock has not moved, so the timer's one second applies and the rate equals the 500
        // bytes.
        QCOMPARE(w->lastDownloadBytes, 500ULL);
        QCOMPARE(w->lastUploadBytes, 50ULL);
        QCOMPARE(w->peakDownloadBytes, 500ULL);
        QVERIFY(QFile::exists(settings->storePath()));
    }

    void pauseOnLaunchStartsPaused() {
        // Has to be stored before the window is built, since pausing on launch is decided during
        // construction.
        kelvoStore().setValue("pauseOnLaunch", true);
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        QVERIFY(w->paused);
        fake->setCounters("eth0", 10, 10);
        w->tick();
        QCOMPARE(w->sessionBytes, 0ULL);
    }

    // The calendar goes on while paused: past midnight the day's totals, past
    // the renewal day the period's and the alert flags, start afresh, the
    // applications' with the machine's, and the window shows them; a clock
    // set back resets nothing. What moved during the pause is counted at the
    // first tick after it, on that tick's day.
    void pauseRunsPastMidnightOrTheRenewalDay_data() {
        QTest::addColumn<QDate>("pausedUntil");
        QTest::addColumn<bool>("newDay");
        QTest::addColumn<bool>("newPeriod");
        QTest::newRow("past midnight") << QDate(2026, 3, 11) << true << false;
        QTest::newRow("past the renewal day") << QDate(2026, 4, 1) << true << true;
        QTest::newRow("the clock set back a day") << QDate(2026, 3, 9) << false << false;
    }
    void pauseRunsPastMidnightOrTheRenewalDay() {
        QFETCH(QDate, pausedUntil);
        QFETCH(bool, newDay);
        QFETCH(bool, newPeriod);
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        fake->setCounters("eth0", 100, 0);
        w->tick();
        // The application totals are given the window's own keys, so they start in the same day
        // and period as the machine's and must roll over along with them.
        w->appTraffic.startTotals(w->dayKey, w->monthKey, {{"firefox", {10, 1}}},
                                  {{"firefox", {30, 3}}});
        w->warningAlertSent = true;
        w->setMonitoringPaused(true);
        // These 50 bytes move before the date changes, yet they are counted only after resuming
        // and then go to the day of that tick.
        fake->setCounters("eth0", 150, 0);
        today = pausedUntil;
        // A paused tick still compares the date with the stored keys, so the totals roll over here
        // while the 50 waiting bytes stay uncounted.
        w->tick();
        QCOMPARE(w->dayKey, (newDay ? pausedUntil : QDate(2026, 3, 10)).toString(Qt::ISODate));
        QCOMPARE(w->todayBytes, newDay ? 0ULL : 100ULL);
        QCOMPARE(w->monthBytes, newPeriod ? 0ULL : 100ULL);
        QCOMPARE(w->warningAlertSent, !newPeriod);
        const AppTotals firefox = w->appTraffic.totalsOf("firefox");
        QCOMPARE(firefox.today, (newDay ? ByteCounts{} : ByteCounts{10, 1}));
        QCOMPARE(firefox.period, (newPeriod ? ByteCounts{} : ByteCounts{30, 3}));
        QCOMPARE(w->monthCard.valueLabel->text(), formatBytes(w->monthBytes));
        QVERIFY2(w->sessionLabel->text().contains("Month: " + formatBytes(w->monthBytes)),
                 qPrintable(w->sessionLabel->text()));
        w->setMonitoringPaused(false);
        w->tick();
        // A fresh day holds only the 50 bytes from the pause; with the clock set back they join
        // the stored 100 and make 150.
        QCOMPARE(w->todayBytes, newDay ? 50ULL : 150ULL);
        QCOMPARE(w->monthBytes, newPeriod ? 50ULL : 150ULL);
    }

    // Started paused on a later day and in a later period: no tick counts
    // until the user resumes, and the stored day's and period's bytes are
    // not shown as today's and this period's meanwhile.
    void pausedStartOnALaterDayShowsTheNewDay() {
        // The real date is used because the constructor must notice the old keys by itself, before
        // a test could replace its date. Going back a month makes both the day and the period
        // earlier ones.
        const QDate lastPeriod = QDate::currentDate().addMonths(-1);
        {
            QSettings s = kelvoStore();
            s.setValue("dayKey", lastPeriod.toString(Qt::ISODate));
            s.setValue("monthKey", allowancePeriodKey(lastPeriod, 1));
            s.setValue("todayBytes", 3000);
            s.setValue("monthBytes", QVariant::fromValue(95ULL << 30));
            s.setValue("pauseOnLaunch", true);
        }
        fake->addInterface("eth0", 0, 0);
        // Built without makeWindow(), and no tick follows: the zeros checked below come from
        // construction alone.
        w = std::make_unique<SonderiWindow>(fake->source());
        w->refreshTimer->stop();
        QVERIFY(w->paused);
        QCOMPARE(w->dayKey, w->currentDate().toString(Qt::ISODate));
        QCOMPARE(w->todayBytes, 0ULL);
        QCOMPARE(w->monthBytes, 0ULL);
        QCOMPARE(w->monthCard.valueLabel->text(), formatBytes(0));
        QVERIFY2(w->sessionLabel->text().contains("Month: " + formatBytes(0)),
                 qPrintable(w->sessionLabel->text()));
    }

    void firstTickSavesTheCounters() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        fake->setCounters("eth0", 2048, 1024);
        w->tick();
        QSettings s(settings->storePath(), QSettings::IniFormat);
        // Both totals take the two directions together: 2048 + 1024 = 3072.
        QCOMPARE(s.value("monthBytes").toULongLong(), 3072ULL);
        QCOMPARE(s.value("todayBytes").toULongLong(), 3072ULL);
        QCOMPARE(s.value("dayKey").toString(), QStringLiteral("2026-03-10"));
        QCOMPARE(s.value("rules/size").toInt(), 0);
    }

    // A tick writes the counters alone at most once a minute; anything else
    // that is not in the store yet goes in at once, counters with it. Each row
    // starts after a first tick that wrote the store at 0 s, and then makes
    // one tick with 100 bytes of traffic.
    void tickSavesCountersAtMostOnceAMinute_data() {
        using Change = std::function<void(TickAccountingTest &)>;
        QTest::addColumn<qint64>("secondsLater");
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("written");
        const Change none = [](TickAccountingTest &) {};
        QTest::newRow("traffic after 10 s") << qint64(10) << none << false;
        // This row and the next mark the limit: 59 s after the last write the counters are still
        // held back, at 60 s they are written.
        QTest::newRow("traffic after 59 s") << qint64(59) << none << false;
        QTest::newRow("traffic after 60 s") << qint64(60) << none << true;
        QTest::newRow("a new day")
            << qint64(10) << Change([](TickAccountingTest &t) { t.today = t.today.addDays(1); })
            << true;
        QTest::newRow("a new allowance period")
            << qint64(10) << Change([](TickAccountingTest &t) { t.today = QDate(2026, 4, 1); })
            << true;
        // The field is changed without any call to save, so the tick has to find by itself that
        // the settings differ from what it stored.
        QTest::newRow("a setting changed, not saved")
            << qint64(10) << Change([](TickAccountingTest &t) { t.w->compactMode = true; }) << true;
        QTest::newRow("a rule changed, not saved")
            << qint64(10)
            << Change([](TickAccountingTest &t) { t.w->rules["a.exe"].blocked = true; }) << true;
        // The tick must replace the foreign value 1 with the window's own totals, and must not
        // wait out the minute to do so.
        QTest::newRow("the file written by someone else")
            << qint64(10) << Change([](TickAccountingTest &) {
                   QSettings other = kelvoStore();
                   other.setValue("todayBytes", 1);
               })
            << true;
    }
    void tickSavesCountersAtMostOnceAMinute() {
        using Change = std::function<void(TickAccountingTest &)>;
        QFETCH(qint64, secondsLater);
        QFETCH(Change, change);
        QFETCH(bool, written);
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        fake->setCounters("eth0", 1000, 0);
        w->tick();
        QCOMPARE(kelvoStore().value("todayBytes").toULongLong(), 1000ULL);

        change(*this);
        // Taken after the change, because one row writes the file itself; taken earlier, that
        // write would pass for the tick's.
        const QByteArray before = storeIdentity();
        nowMs += secondsLater * 1000;
        fake->setCounters("eth0", 1100, 0);
        w->tick();
        QCOMPARE(storeIdentity() != before, written);
        QSettings s = kelvoStore();
        // Held back, the file keeps the 1000 from the first tick while the window already holds
        // 1100.
        QCOMPARE(s.value("todayBytes").toULongLong(), written ? w->todayBytes : 1000ULL);
        QCOMPARE(s.value("monthBytes").toULongLong(), written ? w->monthBytes : 1000ULL);
    }

    // Counters held back are written a minute on even when the traffic has
    // stopped meanwhile; with nothing changed the file is left alone.
    void heldBackCountersFollowWithoutMoreTraffic() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        fake->setCounters("eth0", 1000, 0);
        w->tick();
        nowMs = 5000;
        fake->setCounters("eth0", 1500, 0);
        w->tick();
        nowMs = 30000;
        w->tick();
        QCOMPARE(kelvoStore().value("todayBytes").toULongLong(), 1000ULL);
        // 61 s after the write at 0 s. Nothing has moved since 5 s, so it is the 500 bytes still
        // missing from the file that cause this write, not new traffic.
        nowMs = 61000;
        w->tick();
        QCOMPARE(kelvoStore().value("todayBytes").toULongLong(), 1500ULL);
        const QByteArray written = storeIdentity();
        // Well over a minute after the last write, but the file already holds the same values, so
        // elapsed time alone does not rewrite it.
        nowMs = 200000;
        w->tick();
        QCOMPARE(storeIdentity(), written);
    }

    // What the user changes is written at once, with the counters of the
    // moment, and the minute for the counters starts again from there.
    void userChangeWritesAtOnce() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        fake->setCounters("eth0", 1000, 0);
        w->tick();
        nowMs = 5000;
        fake->setCounters("eth0", 1200, 0);
        w->tick();
        // Only 5 s have passed since the last write, so the 200 newer bytes would still be held
        // back; the rule change takes them into the file with it.
        w->applyRuleAction(QStringLiteral("a.exe"), QStringLiteral("block"));
        QSettings s = kelvoStore();
        QCOMPARE(s.value("todayBytes").toULongLong(), 1200ULL);
        QCOMPARE(s.value("rules/size").toInt(), 1);
    }

    void resetUsageCountersKeepsTheAlertFlags() {
        fake->addInterface("eth0", 0, 0);
        makeWindow();
        fake->setCounters("eth0", 700, 300);
        w->tick();
        w->warningAlertSent = true;
        w->resetUsageCounters();
        QCOMPARE(w->todayBytes, 0ULL);
        QCOMPARE(w->monthBytes, 0ULL);
        QCOMPARE(w->sessionBytes, 0ULL);
        QCOMPARE(w->peakDownloadBytes, 0ULL);
        // Unlike a new period, which clears the flags, a reset by hand leaves them set.
        QVERIFY(w->warningAlertSent);
        QCOMPARE(w->dayKey, QStringLiteral("2026-03-10"));
        QSettings s(settings->storePath(), QSettings::IniFormat);
        // The first tick stored 1000 here and no tick follows the reset, so the zero shows that
        // the reset itself writes the store.
        QCOMPARE(s.value("monthBytes").toULongLong(), 0ULL);
    }
};

// The window is made of widgets, which need a QApplication; a main without a GUI would not do
// here.
QTEST_MAIN(TickAccountingTest)
#include "test_tick_accounting.moc"
