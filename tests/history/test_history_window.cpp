// The window and its usage history: the history's day and period sums are
// the window's own todayBytes and monthBytes through midnight, a renewal day
// and both daylight-saving changes; writes happen at the flush and at exit;
// a bad file or an unwritable folder never stops monitoring; the History page
// and the rate graphs show what was recorded.

#include "app/sonderi_window.h"
#include "fixtures.h"
#include "history/allowance_period.h"
#include "ui/rate_graph.h"
#include "ui/usage_chart.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <functional>
#include <limits>
#include <memory>

class HistoryWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<FakeSystem> fake;
    std::unique_ptr<SonderiWindow> w;
    qint64 nowMs = 0;
    qint64 mono = 0;
    quint64 rx = 1000000;
    quint64 tx = 500000;
    quint64 wifiRx = 0;
    bool hasWifi = false;

    QString databasePath() const {
        return QDir(settings->dataDir())
            .filePath(QCoreApplication::applicationName() + QStringLiteral("/history.sqlite"));
    }
    void makeWindow() {
        w = std::make_unique<SonderiWindow>(fake->source());
        w->refreshTimer->stop();
        w->currentDate = [this] { return QDateTime::fromMSecsSinceEpoch(nowMs).date(); };
        w->wallClockMs = [this] { return nowMs; };
        // The window took the real date at construction; the counters start on
        // the test's own calendar (a date before a stored day rolls nothing).
        w->dayKey.clear();
        w->monthKey.clear();
    }
    void setLocal(const QDate &d, const QTime &t) { nowMs = QDateTime(d, t).toMSecsSinceEpoch(); }

    // A window started at 10:00 on `today` while its history cannot be
    // opened: a file stands where the data folder was.
    void startWithTheHistoryAway(const QDate &today) {
        const QString folder = settings->dataDir();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().rename(folder, folder + ".away"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setLocal(today, QTime(10, 0));
        makeWindow();
        w->dayKey = today.toString(Qt::ISODate);
        w->monthKey = allowancePeriodKey(today, w->renewalDay);
    }
    void bringTheHistoryBack() {
        const QString folder = settings->dataDir();
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + ".away", folder));
    }
    void tickWith(quint64 down, quint64 up, quint64 wifiDown = 0) {
        rx += down;
        tx += up;
        wifiRx += wifiDown;
        fake->setCounters("eth0", rx, tx);
        if (hasWifi)
            fake->setCounters("wlan0", wifiRx, 0);
        w->tick();
    }
    // A census of firefox's one connection (pid 100) with its counters at
    // `received` / `acked`, handed on as the tick does: to the accountant,
    // then the census's bytes to the history.
    void censusOfFirefox(quint64 received, quint64 acked) {
        TcpSocketRow socket;
        socket.cookie = 1;
        socket.pid = 100;
        socket.state = TcpEstablished;
        socket.localAddress = ipv4("192.0.2.10");
        socket.remoteAddress = ipv4("198.51.100.1");
        socket.hasByteCounts = true;
        socket.bytesReceived = received;
        socket.bytesAcked = acked;
        AppTrafficReading reading;
        reading.available = true;
        reading.sockets = {socket};
        reading.appNames = {{100, QStringLiteral("firefox")}};
        reading.day = w->dayKey;
        reading.period = w->monthKey;
        w->appTraffic.update(reading);
        w->recordHistoryTick(countedDay(w->dayKey, w->currentDate()), &w->appTraffic.lastTick());
    }
    quint64 storedDay(const QDate &day) {
        return w->history->store().total(HistoryResolution::Day, day.toJulianDay(),
                                         day.toJulianDay(), HistoryKind::Interface);
    }
    quint64 storedPeriod(const QDate &day) {
        return w->history->store().total(HistoryResolution::Day,
                                         allowancePeriodStart(day, w->renewalDay).toJulianDay(),
                                         day.toJulianDay(), HistoryKind::Interface);
    }

    // The window on 11 June at `time`, its counters on 13 June as a clock set
    // ahead and then put right leaves them, and their baseline taken.
    void startWithTheCountersAhead(const QTime &time) {
        fake->addInterface("eth0", rx, tx);
        setLocal(QDate(2026, 6, 11), time);
        makeWindow();
        w->dayKey = QStringLiteral("2026-06-13");
        w->monthKey = QStringLiteral("2026-06");
        w->tick(); // the baseline
    }
    // The window on screen over eth0, its ticks timed by `mono` (a member: the
    // window's last flush, after the test function, reads it).
    bool showWindowOnTheMonotonicClock() {
        fake->addInterface("eth0", rx, tx);
        setLocal(QDate(2026, 5, 2), QTime(10, 0));
        makeWindow();
        w->monotonicMs = [this] { return mono; };
        w->show();
        return QTest::qWaitForWindowExposed(w.get());
    }
    // A tick a second for five minutes and one more, each with these bytes.
    void tickFiveMinutesOf(quint64 down, quint64 up) {
        for (int i = 0; i < 301; ++i) {
            mono += 1000;
            tickWith(down, up);
        }
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void init() {
        settings = std::make_unique<TempSettings>();
        fake = std::make_unique<FakeSystem>();
        hasWifi = false;
    }
    void cleanup() {
        w.reset();
        fake.reset();
        settings.reset();
    }

    void sumsEqualTheWindowsCounters() {
        fake->addInterface("eth0", rx, tx);
        fake->addInterface("wlan0", 0, 0);
        hasWifi = true;
        setLocal(QDate(2026, 3, 14), QTime(23, 57));
        makeWindow();
        // The months between the steps pass on the monotonic clock too, as for
        // a machine that runs through them: the finer rows expire as they go.
        w->monotonicMs = [this] { return nowMs; };
        w->renewalDay = 15;
        // Each step: one tick a minute, flushed every other minute.
        struct Step {
            qint64 minutes; // since the previous step
            quint64 down, up, wifi;
        };
        const QVector<Step> steps = {
            {1, 1000, 10, 0}, {1, 2000, 20, 5}, {1, 3000, 30, 0}, // 23:59 -> 00:00, renewal day
            {1, 4000, 40, 7}, {1, 5000, 0, 0},
        };
        auto run = [&](const QVector<Step> &list) {
            int n = 0;
            for (const Step &s : list) {
                nowMs += s.minutes * 60000;
                tickWith(s.down, s.up, s.wifi);
                if (++n % 2 == 0) {
                    w->flushHistory();
                    const QDate today = w->currentDate();
                    QCOMPARE(storedDay(today), w->todayBytes);
                    QCOMPARE(storedPeriod(today), w->monthBytes);
                }
            }
            w->flushHistory();
            const QDate today = w->currentDate();
            QCOMPARE(storedDay(today), w->todayBytes);
            QCOMPARE(storedPeriod(today), w->monthBytes);
        };
        run(steps);
        QCOMPARE(storedDay(QDate(2026, 3, 14)), quint64(1000 + 10 + 2000 + 20 + 5));
        // Spring forward: 01:58 and 01:59 are followed by 03:00.
        setLocal(QDate(2026, 3, 29), QTime(1, 58));
        run({{0, 700, 7, 0}, {1, 800, 8, 1}, {1, 900, 9, 0}, {1, 100, 1, 0}});
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(nowMs).time().hour(), 3);
        // Fall back: the hour from 02:00 to 03:00 comes twice, in a new period.
        setLocal(QDate(2026, 10, 25), QTime(1, 58));
        QVector<Step> fallBack;
        for (int i = 0; i < 70; ++i)
            fallBack.push_back({i == 0 ? 0 : 1, quint64(100 + i), quint64(i), quint64(i % 3)});
        run(fallBack);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(nowMs).time().hour(), 2); // the second 02:xx
        // Every tick is in the history once; the finer rows of March have
        // expired by October, those of October hold the same bytes as its day.
        HistoryStore &store = w->history->store();
        QCOMPARE(store.total(HistoryResolution::Day, 0, 9999999, HistoryKind::Interface),
                 w->sessionBytes);
        const QDate october(2026, 10, 25);
        QCOMPARE(store.total(HistoryResolution::Hour, 0, nowMs / 3600000, HistoryKind::Interface),
                 storedDay(october));
        QCOMPARE(store.total(HistoryResolution::Minute, 0, nowMs / 60000, HistoryKind::Interface),
                 storedDay(october));
        // Rows per counted interface.
        const auto names =
            store.nameTotals(HistoryResolution::Day, 0, 9999999, HistoryKind::Interface);
        QCOMPARE(names.size(), 2);
        QCOMPARE(names[0].name, QString("eth0"));
        QCOMPARE(names[1].name, QString("wlan0"));
    }

    // Whatever the readings do between two flushes, the day row holds
    // exactly what Today holds. Each row starts after a tick that counted
    // 5050 bytes on eth0 while wlan0, not chosen, carried 7000.
    void dayRowFollowsTodayThroughOddReadings_data() {
        using Between = std::function<void(HistoryWindowTest &)>;
        QTest::addColumn<Between>("between");
        QTest::addColumn<quint64>("wifiShown"); // what the panel shows wlan0 carried last
        QTest::newRow("the interface table unreadable for three ticks")
            << Between([](HistoryWindowTest &t) {
                   t.fake->removeInterfaceTable();
                   for (int i = 0; i < 3; ++i) {
                       t.nowMs += 1000;
                       t.w->tick();
                   }
               })
            << quint64(0);
        QTest::newRow("wlan0 chosen too: its first tick is its baseline")
            << Between([](HistoryWindowTest &t) {
                   t.w->countedInterfaces = {"eth0", "wlan0"};
                   t.nowMs += 1000;
                   t.tickWith(0, 0, 900);
               })
            << quint64(900);
    }
    void dayRowFollowsTodayThroughOddReadings() {
        using Between = std::function<void(HistoryWindowTest &)>;
        QFETCH(Between, between);
        QFETCH(quint64, wifiShown);
        fake->addInterface("eth0", rx, tx);
        fake->addInterface("wlan0", wifiRx, 0);
        hasWifi = true;
        setLocal(QDate(2026, 3, 10), QTime(12, 0));
        makeWindow();
        w->countedInterfaces = {"eth0"};
        nowMs += 1000;
        tickWith(5000, 50, 7000);
        between(*this);
        w->flushHistory();
        QCOMPARE(storedDay(QDate(2026, 3, 10)), w->todayBytes);
        QCOMPARE(w->todayBytes, quint64(5050));
        QCOMPARE(w->interfaceTraffic.size(), 2);
        QCOMPARE(w->interfaceTraffic[0].rxBytes, quint64(0));
        QCOMPARE(w->interfaceTraffic[1].rxBytes, wifiShown);
    }

    // The clock set back a day (across the renewal day) and by hours, then
    // forward a day and more: the counters stay on their day and period (a
    // date before them resets nothing), and so do the history's day rows;
    // every sum equals todayBytes / monthBytes after each flush, rows written
    // earlier keep their bytes, and no row later than the present is written.
    void clockSetBackAndForwardKeepsTheSums() {
        fake->addInterface("eth0", rx, tx);
        setLocal(QDate(2026, 6, 11), QTime(0, 30)); // the renewal day
        makeWindow();
        w->renewalDay = 11;
        HistoryStore &store = w->history->store();
        auto sumAbove = [&](HistoryResolution resolution, qint64 bucket) {
            return store.total(resolution, bucket + 1, std::numeric_limits<qint64>::max(),
                               HistoryKind::Interface);
        };
        struct Step {
            const char *what;
            qint64 shiftMinutes; // the clock moved by this before the ticks
            QDate countedDay;    // where the counters (and the day rows) are then
        };
        const QVector<Step> steps = {
            {"start", 0, QDate(2026, 6, 11)},
            {"back a day, into the previous period", -24 * 60, QDate(2026, 6, 11)},
            {"back five hours more", -5 * 60, QDate(2026, 6, 11)},
            {"forward past the stored day", 53 * 60, QDate(2026, 6, 12)},
            {"back a day again", -24 * 60, QDate(2026, 6, 12)},
            {"forward to noon of the stored day", 36 * 60, QDate(2026, 6, 12)},
            {"forward a day", 24 * 60, QDate(2026, 6, 13)},
        };
        quint64 down = 1000;
        for (const Step &step : steps) {
            nowMs += step.shiftMinutes * 60000;
            const qint64 nowMinute = nowMs / 60000;
            // What the rows of the future (stamped after this clock) hold now.
            const quint64 minutesAhead = sumAbove(HistoryResolution::Minute, nowMinute);
            const quint64 hoursAhead = sumAbove(HistoryResolution::Hour, nowMinute / 60);
            const quint64 before =
                store.total(HistoryResolution::Day, 0, 9999999, HistoryKind::Interface);
            for (int i = 0; i < 3; ++i) {
                tickWith(down, down / 10);
                down += 1000;
            }
            w->flushHistory();
            const QDate day = step.countedDay;
            QVERIFY2(w->dayKey == day.toString(Qt::ISODate), step.what);
            QVERIFY2(storedDay(day) == w->todayBytes, step.what);
            QVERIFY2(storedPeriod(day) == w->monthBytes, step.what);
            // Nothing went into a day after the counted one or into any
            // minute or hour after the clock's.
            QVERIFY2(sumAbove(HistoryResolution::Day, day.toJulianDay()) == 0, step.what);
            QVERIFY2(sumAbove(HistoryResolution::Minute, nowMinute) == minutesAhead, step.what);
            QVERIFY2(sumAbove(HistoryResolution::Hour, nowMinute / 60) == hoursAhead, step.what);
            // Every tick is in the history once: nothing lost, nothing twice.
            QVERIFY2(store.total(HistoryResolution::Day, 0, 9999999, HistoryKind::Interface) ==
                         w->sessionBytes,
                     step.what);
            QVERIFY2(w->sessionBytes > before, step.what);
        }
        // The days the clock passed through while set back got nothing.
        QCOMPARE(storedDay(QDate(2026, 6, 10)), quint64(0));
        QCOMPARE(store.total(HistoryResolution::Day, 0, QDate(2026, 6, 10).toJulianDay(),
                             HistoryKind::Interface),
                 quint64(0));
    }

    // Each application's day and period totals go on from what earlier runs
    // recorded, as the History page shows them; the session starts at
    // nothing, and a day before the period counts in neither.
    void applicationTotalsStartFromTheHistory() {
        const QDate today = QDate::currentDate();
        const QDate periodStart = allowancePeriodStart(today, 1);
        const bool earlierDay = periodStart < today;
        {
            HistoryStore store(databasePath());
            QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
            auto day = [](const QDate &date, const QString &name, quint64 rx, quint64 tx) {
                return HistoryAddition{HistoryResolution::Day,
                                       date.toJulianDay(),
                                       HistoryKind::Application,
                                       name,
                                       rx,
                                       tx};
            };
            QVector<HistoryAddition> rows{day(today, "firefox", 1000, 100),
                                          day(periodStart.addDays(-1), "firefox", 70000, 7000),
                                          day(today, "mail", 5, 0)};
            if (earlierDay)
                rows << day(periodStart, "firefox", 20000, 2000);
            QVERIFY(store.add(rows, {}));
        }
        makeWindow();
        const AppTotals firefox = w->appTraffic.totalsOf("firefox");
        QCOMPARE(firefox.today, (ByteCounts{1000, 100}));
        const ByteCounts period = earlierDay ? ByteCounts{21000, 2100} : ByteCounts{1000, 100};
        QCOMPARE(firefox.period, period);
        QCOMPARE(firefox.session, ByteCounts{});
        QCOMPARE(w->appTraffic.totalsOf("mail").period, (ByteCounts{5, 0}));

        w->apps = {{"firefox", "/usr/bin/firefox", 10, 1, 0}};
        w->refreshRulesTable();
        QCOMPARE(w->rulesTable->item(0, 8)->text(),
                 earlierDay ? QStringLiteral("22.6 KB") : QStringLiteral("1.1 KB"));
    }

    // The history cannot be opened at start (its folder is away for a while)
    // and opens at a later flush: from then on the applications' day and
    // period totals go on from it as after a start that opened it, this
    // run's bytes counted once, each application's session kept.
    void applicationTotalsFollowAHistoryOpenedLate() {
        const QDate today(2026, 5, 12);
        {
            HistoryStore store(databasePath());
            QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
            QVERIFY(store.add({{HistoryResolution::Day, today.toJulianDay(),
                                HistoryKind::Application, "firefox", 1000, 100},
                               {HistoryResolution::Day, QDate(2026, 5, 3).toJulianDay(),
                                HistoryKind::Application, "firefox", 20000, 2000},
                               {HistoryResolution::Day, today.toJulianDay(),
                                HistoryKind::Application, "mail", 5, 0}},
                              {}));
        }
        startWithTheHistoryAway(today);
        QVERIFY(w->history->paused());
        censusOfFirefox(0, 0);
        censusOfFirefox(300, 30);
        w->flushHistory(); // still away: the totals are this run's
        QCOMPARE(w->appTraffic.totalsOf("firefox").today, (ByteCounts{300, 30}));

        bringTheHistoryBack();
        nowMs += 60000;
        w->flushHistory();
        QVERIFY(!w->history->paused());
        AppTotals firefox = w->appTraffic.totalsOf("firefox");
        QCOMPARE(firefox.today, (ByteCounts{1300, 130}));
        QCOMPARE(firefox.period, (ByteCounts{21300, 2130}));
        QCOMPARE(firefox.session, (ByteCounts{300, 30}));
        QCOMPARE(w->appTraffic.totalsOf("mail").period, (ByteCounts{5, 0}));
        censusOfFirefox(350, 35);
        w->flushHistory();
        firefox = w->appTraffic.totalsOf("firefox");
        QCOMPARE(firefox.today, (ByteCounts{1350, 135}));
        QCOMPARE(firefox.session, (ByteCounts{350, 35}));
        QCOMPARE(w->history->store().total(HistoryResolution::Day, today.toJulianDay(),
                                           today.toJulianDay(), HistoryKind::Application),
                 quint64(1350 + 135 + 5));
    }

    // The same history opened late, after "Reset usage counters" during the
    // run: the totals stay what the run counted since the reset, not what
    // the reset's minute held before it.
    void historyOpenedLateAfterAReset() {
        const QDate today(2026, 5, 12);
        startWithTheHistoryAway(today);
        QVERIFY(w->history->paused());
        censusOfFirefox(0, 0);
        nowMs += 10000;
        censusOfFirefox(300, 30);
        nowMs += 20000;
        w->resetUsageCounters();
        nowMs += 10000;
        censusOfFirefox(350, 35);
        QCOMPARE(w->appTraffic.totalsOf("firefox").today, (ByteCounts{50, 5}));

        bringTheHistoryBack();
        nowMs += 60000;
        w->flushHistory();
        QVERIFY(!w->history->paused());
        QCOMPARE(w->appTraffic.totalsOf("firefox").today, (ByteCounts{50, 5}));
        QCOMPARE(w->appTraffic.totalsOf("firefox").period, (ByteCounts{50, 5}));
    }

    // "Reset usage counters", then a new start: each application's day and
    // period totals hold only what the history recorded after the reset (to
    // the minute while minute rows are kept, to the hour after), and a reset
    // before the period takes nothing away. The history keeps every row.
    void applicationTotalsStartAfterTheReset_data() {
        QTest::addColumn<int>("resetDay"); // days before today; -1: never reset
        QTest::addColumn<QTime>("resetTime");
        QTest::addColumn<quint64>("period"); // firefox's download, its upload twice that
        QTest::addColumn<quint64>("today");
        // The history (see below): 1 at the period's start, 10 / 100 / 1000 at
        // 10:05 / 10:40 / 11:10 three days ago, 10000 / 100000 at 13:10 / 13:40
        // yesterday, 1000000 at 09:00 today, and more the day before the period.
        QTest::newRow("never reset") << -1 << QTime() << quint64(1111111) << quint64(1000000);
        QTest::newRow("before the period")
            << 9 << QTime(18, 0) << quint64(1111111) << quint64(1000000);
        QTest::newRow("three days ago, from its hour")
            << 3 << QTime(10, 20) << quint64(1111110) << quint64(1000000);
        QTest::newRow("yesterday, from its minute")
            << 1 << QTime(13, 20) << quint64(1100000) << quint64(1000000);
        QTest::newRow("today, after the traffic") << 0 << QTime(9, 30) << quint64(0) << quint64(0);
    }
    void applicationTotalsStartAfterTheReset() {
        QFETCH(int, resetDay);
        QFETCH(QTime, resetTime);
        QFETCH(quint64, period);
        QFETCH(quint64, today);
        // The window reads the history back with the real clock, so the
        // history is laid out around today: a period that began 5 to 8 days ago.
        const QDate d0 = QDate::currentDate();
        QDate periodStart = d0.addDays(-5);
        while (periodStart.day() > 28)
            periodStart = periodStart.addDays(-1);
        QVERIFY(d0.addDays(-9) < periodStart);
        makeWindow();
        w->renewalDay = periodStart.day();
        QCOMPARE(allowancePeriodStart(d0, w->renewalDay), periodStart);
        struct Record {
            QDate day;
            QTime time;
            quint64 rx;
        };
        const QVector<Record> records = {
            {periodStart.addDays(-1), QTime(12, 0), 10000000},
            {periodStart, QTime(12, 0), 1},
            {d0.addDays(-3), QTime(10, 5), 10},
            {d0.addDays(-3), QTime(10, 40), 100},
            {d0.addDays(-3), QTime(11, 10), 1000},
            {d0.addDays(-1), QTime(13, 10), 10000},
            {d0.addDays(-1), QTime(13, 40), 100000},
            {d0, QTime(9, 0), 1000000},
        };
        for (const Record &r : records)
            w->history->record(HistoryKind::Application, "firefox", r.day,
                               QDateTime(r.day, r.time).toMSecsSinceEpoch() / 60000, r.rx,
                               2 * r.rx);
        setLocal(d0, QTime(12, 0));
        w->flushHistory();
        if (resetDay >= 0) {
            setLocal(d0.addDays(-resetDay), resetTime);
            w->resetUsageCounters();
        }
        w->saveSettings();

        makeWindow();
        const AppTotals firefox = w->appTraffic.totalsOf("firefox");
        QCOMPARE(firefox.period, (ByteCounts{period, 2 * period}));
        QCOMPARE(firefox.today, (ByteCounts{today, 2 * today}));
        QCOMPARE(
            w->history->store().total(HistoryResolution::Day, 0, 9999999, HistoryKind::Application),
            quint64(3 * 11111111));
    }

    void writtenByTheFlushAndAtExit() {
        fake->addInterface("eth0", rx, tx);
        setLocal(QDate(2026, 5, 2), QTime(10, 0));
        makeWindow();
        QCOMPARE(w->historyFlushTimer->interval(), 60000);
        QVERIFY(w->historyFlushTimer->isActive());
        tickWith(5000, 500);
        QCOMPARE(storedDay(QDate(2026, 5, 2)), quint64(0)); // a tick alone writes nothing
        w->flushHistory();
        QCOMPARE(storedDay(QDate(2026, 5, 2)), quint64(5500));
        tickWith(100, 1);
        w.reset(); // leaving writes the rest
        HistoryStore store(databasePath());
        QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
        QCOMPARE(store.total(HistoryResolution::Day, 0, 9999999, HistoryKind::Interface),
                 quint64(5601));
    }

    void anUnreadableFileIsReplacedAndTheUserToldOnce() {
        QDir().mkpath(QFileInfo(databasePath()).absolutePath());
        QFile junk(databasePath());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'x'));
        junk.close();
        fake->addInterface("eth0", rx, tx);
        setLocal(QDate(2026, 5, 2), QTime(10, 0));
        makeWindow();
        QVERIFY(w->toastLabel->text().contains("moved aside"));
        QVERIFY(w->historyStatusLabel->text().contains("moved aside"));
        w->toastLabel->clear();
        tickWith(10, 10);
        w->flushHistory();
        QVERIFY(w->toastLabel->text().isEmpty());
        QCOMPARE(storedDay(QDate(2026, 5, 2)), quint64(20));
        QCOMPARE(QDir(QFileInfo(databasePath()).absolutePath())
                     .entryList({"history.sqlite.unreadable-*"}, QDir::Files)
                     .size(),
                 1);
    }

    // The data folder cannot be made: history pauses with a message; the
    // counters and the settings store go on, and history catches up later.
    void anUnwritableFolderPausesOnlyHistory() {
        QFile blocker(settings->dataDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        fake->addInterface("eth0", rx, tx);
        setLocal(QDate(2026, 5, 2), QTime(10, 0));
        makeWindow();
        QVERIFY(w->history->paused());
        QVERIFY(w->toastLabel->text().contains("History paused"));
        tickWith(300, 30);
        w->flushHistory();
        QCOMPARE(w->todayBytes, quint64(330));
        QCOMPARE(kelvoStore().value("todayBytes").toULongLong(), quint64(330));
        w->showHistoryPage();
        QVERIFY(!w->historyStatusLabel->isHidden());
        QVERIFY(w->historyStatusLabel->text().contains("History paused"));
        // Nothing to export from: told, and no file of the header alone.
        const QString csvPath = settings->dir() + "/export.csv";
        QVERIFY(!w->exportHistoryCsv(csvPath));
        QVERIFY(w->toastLabel->text().startsWith("Could not export the usage: the history"));
        QVERIFY(!QFile::exists(csvPath));

        QVERIFY(QFile::remove(settings->dataDir()));
        nowMs += 60000;
        tickWith(70, 0);
        w->flushHistory();
        QVERIFY(!w->history->paused());
        QVERIFY(w->historyStatusLabel->isHidden());
        QCOMPARE(storedDay(QDate(2026, 5, 2)), w->todayBytes);
    }

    void historyPageShowsTheRangeAndExportsIt() {
        fake->addInterface("eth0", rx, tx);
        setLocal(QDate(2026, 1, 5), QTime(12, 0));
        makeWindow();
        w->renewalDay = 15;
        w->monthlyLimitBytes = 100ULL << 30;
        const QDate today(2026, 1, 5);
        // 3 GiB a day from 15 December through 4 January: 63 GiB in 21.5
        // days, 91 GiB over the period's 31 days.
        for (QDate d(2025, 12, 15); d < today; d = d.addDays(1))
            w->history->record(HistoryKind::Interface, "eth0", d,
                               QDateTime(d, QTime(12, 0)).toSecsSinceEpoch() / 60, 3ULL << 30, 0);
        w->history->record(HistoryKind::Application, "firefox", today, nowMs / 60000, 6ULL << 30,
                           0);
        w->history->record(HistoryKind::Application, "a \"quoted\", name", today, nowMs / 60000,
                           3ULL << 30, 0);
        w->show();
        w->navHistoryButton->click();
        QCOMPARE(w->pageStack->currentIndex(), 3);
        const HistoryView &view = w->historyChart->view();
        QCOMPARE(view.bars.size(), 31);
        QCOMPARE(view.currentBar, 21);
        QCOMPARE(view.bars[0].total(), 3ULL << 30);
        QCOMPARE(w->historyForecastLabel->text(),
                 QString("At this pace: 91 GB of 100 GB by 14 January"));
        QCOMPARE(w->historyAppsTable->rowCount(), 2);
        QCOMPARE(w->historyAppsTable->item(0, 0)->text(), QString("firefox"));
        QCOMPARE(w->historyAppsTable->item(0, 2)->text(), QString("9.5%"));

        w->historyRangeCombo->setCurrentIndex(2);
        QCOMPARE(w->historyChart->view().range, HistoryRange::Last12Months);
        QCOMPARE(w->historyChart->view().bars.last().total(), 63ULL << 30);
        QVERIFY(w->historyForecastLabel->isHidden());

        w->historyRangeCombo->setCurrentIndex(1);
        const QString csvPath = settings->dir() + "/export.csv";
        QVERIFY(w->exportHistoryCsv(csvPath));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray text = csv.readAll();
        QVERIFY(text.startsWith("Start,Kind,Name,Download bytes,Upload bytes\r\n"));
        QVERIFY(text.contains("2025-12-15,interface,eth0,3221225472,0\r\n"));
        QVERIFY(
            text.contains("2026-01-05,application,\"a \"\"quoted\"\", name\",3221225472,0\r\n"));
        QCOMPARE(text.count("\r\n"), 1 + 21 + 2);
        QVERIFY(w->toastLabel->text().startsWith("Usage exported to "));
        QVERIFY(!w->toastLabel->text().contains("last minutes"));
        // Minutes the history cannot write yet are missing, and the toast says so.
        QVERIFY(w->history->store().execute(QStringLiteral("PRAGMA query_only=ON")));
        w->history->record(HistoryKind::Application, "firefox", today, nowMs / 60000, 5, 0);
        QVERIFY(w->exportHistoryCsv(csvPath));
        QVERIFY(w->toastLabel->text().contains("without the last minutes"));
        QVERIFY(w->history->store().execute(QStringLiteral("PRAGMA query_only=OFF")));
        // A folder that does not exist: told, not written.
        QVERIFY(!w->exportHistoryCsv(settings->dir() + "/no/such/folder/x.csv"));
        QVERIFY(w->toastLabel->text().startsWith("Could not export"));
    }

    // The range chosen on the History page is the one it opens with at the
    // next start.
    void chosenRangeComesBack() {
        makeWindow();
        QCOMPARE(w->historyRangeCombo->currentData().toInt(), int(HistoryRange::ThisPeriod));
        w->historyRangeCombo->setCurrentIndex(
            w->historyRangeCombo->findData(int(HistoryRange::Last24Hours)));
        w.reset();
        makeWindow();
        QCOMPARE(w->historyRangeCombo->currentData().toInt(), int(HistoryRange::Last24Hours));
        QCOMPARE(w->historyRequest().range, HistoryRange::Last24Hours);
    }

    // The counters stay on a day the clock has left behind (it was set ahead,
    // then put right): the last 24 hours are still the clock's own, where the
    // minute and hour rows are written.
    void lastDayShowsTheClocksHoursWhileTheCountersAreAhead() {
        startWithTheCountersAhead(QTime(10, 0));
        for (int i = 0; i < 3; ++i) {
            nowMs += 60000;
            tickWith(1000, 100);
        }
        w->flushHistory();
        QCOMPARE(storedDay(QDate(2026, 6, 13)), 3300ULL);
        w->show();
        w->navHistoryButton->click();
        w->historyRangeCombo->setCurrentIndex(0);
        const HistoryView &view = w->historyChart->view();
        QCOMPARE(view.range, HistoryRange::Last24Hours);
        QCOMPARE(view.totalBytes, 3300ULL);
        QCOMPARE(view.bars.last().title, QString("Thu 11 June, 10:00"));
        // The export writes the hours the chart shows.
        const QString csvPath = settings->dir() + "/last-day.csv";
        QVERIFY(w->exportHistoryCsv(csvPath));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(csv.readAll().contains("2026-06-11T10:00:00+02:00,interface,eth0,3000,300\r\n"));
    }

    // A renewal day changed while the counters are on a day the clock has
    // left behind keys the period by the counters' day, as the history's
    // day rows are: the period sum and monthBytes stay equal when the clock
    // then reaches the new renewal day.
    void renewalDayChangedWhileTheCountersAreAhead() {
        startWithTheCountersAhead(QTime(22, 0));
        tickWith(1000, 100);
        w->resetDayEdit->setText(QStringLiteral("12"));
        w->applyControlCenter();
        nowMs += 3 * 3600 * 1000; // 12 June, 01:00
        tickWith(2000, 200);
        w->flushHistory();
        QCOMPARE(w->dayKey, QStringLiteral("2026-06-13"));
        QCOMPARE(storedPeriod(QDate(2026, 6, 13)), 3300ULL);
        QCOMPARE(w->monthBytes, 3300ULL);
    }

    void rateGraphsFollowTheTicks() {
        QVERIFY(showWindowOnTheMonotonicClock());
        for (quint64 down : {100ULL, 9000ULL, 400ULL}) {
            mono += 1000;
            tickWith(down, 50);
        }
        QCOMPARE(w->downloadGraph->scaleTop(), quint64(9000));
        QCOMPARE(w->uploadGraph->scaleTop(), quint64(50));
        // Five minutes on, the burst has left the graph.
        tickFiveMinutesOf(10, 5);
        QCOMPARE(w->downloadGraph->scaleTop(), quint64(10));
    }

    // Graphs off screen are not fed by the ticks; shown again (the window from
    // the tray, the dashboard from another page) they draw the last five
    // minutes at once, not the samples of when they were hidden.
    void rateGraphsShownAgainDrawAtOnce_data() {
        QTest::addColumn<bool>("fromTheTray");
        QTest::newRow("the window from the tray") << true;
        QTest::newRow("the dashboard from the History page") << false;
    }
    void rateGraphsShownAgainDrawAtOnce() {
        QFETCH(bool, fromTheTray);
        QVERIFY(showWindowOnTheMonotonicClock());
        mono += 1000;
        tickWith(9000, 50);
        QCOMPARE(w->downloadGraph->scaleTop(), quint64(9000));
        if (fromTheTray)
            w->hide();
        else
            w->navHistoryButton->click();
        // Five minutes on, the burst has left the recorded rates.
        tickFiveMinutesOf(10, 5);
        if (fromTheTray)
            w->showMainWindow();
        else
            w->navDashboardButton->click();
        QCOMPARE(w->downloadGraph->scaleTop(), quint64(10));
        QCOMPARE(w->uploadGraph->scaleTop(), quint64(5));
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "test_history_window.moc"
