// The decisions of the usage counters without a window: which allowance
// alert is due, the traffic between two interface readings, and the
// roll-over of the day and period totals.
#include "monitor/counted_interfaces.h"
#include "monitor/usage_accounting.h"
#include "monitor/usage_alert_levels.h"

#include <QTest>

#include <limits>

// Lets the expected alert be stored in a test column and fetched back with its own type.
Q_DECLARE_METATYPE(UsageAlert)

namespace {

// Builds one interface reading. Passing ok as false gives a failed reading, which differs from a
// successful one that found no interfaces.
InterfaceTotals reading(const QVector<InterfaceCounters> &interfaces, bool ok = true) {
    InterfaceTotals totals;
    totals.ok = ok;
    totals.interfaces = interfaces;
    return totals;
}

} // namespace

// No state is shared between the slots: each one builds its own settings, baseline map or plain
// numbers, so a single row can be run alone or in any order.
class UsageDecisionsTest : public QObject {
    Q_OBJECT

private slots:
    void dueAlert_data() {
        QTest::addColumn<quint64>("used");
        QTest::addColumn<quint64>("allowance");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("warningSent");
        QTest::addColumn<bool>("criticalSent");
        QTest::addColumn<UsageAlert>("expected");
        // Decimal gigabytes serve as well as GiB here, since the decision depends on the ratio of
        // used to allowance: 80 of 100 is 80% in either unit.
        const quint64 gb = 1000000000ULL;
        QTest::newRow("below the warning")
            << 79 * gb << 100 * gb << true << false << false << UsageAlert::None;
        QTest::newRow("at the warning")
            << 80 * gb << 100 * gb << true << false << false << UsageAlert::Warning;
        // 90% lies between the two levels, so once the warning is given nothing is due until the
        // critical level is reached.
        QTest::newRow("warning already given")
            << 90 * gb << 100 * gb << true << true << false << UsageAlert::None;
        QTest::newRow("both passed: critical first")
            << 96 * gb << 100 * gb << true << false << false << UsageAlert::Critical;
        // Each flag silences its own alert only. A caller that wants no warning after a critical
        // alert must mark both as sent, which is what the window's flags show in
        // test_usage_alerts.cpp.
        QTest::newRow("both passed, critical given: then the warning")
            << 96 * gb << 100 * gb << true << false << true << UsageAlert::Warning;
        QTest::newRow("both given")
            << 200 * gb << 100 * gb << true << true << true << UsageAlert::None;
        QTest::newRow("alerts off")
            << 200 * gb << 100 * gb << false << false << false << UsageAlert::None;
        // An allowance of 0 is treated as one byte, so a single byte is already 100%. With nothing
        // used, as in the next row, the share is 0% and no alert is due.
        QTest::newRow("allowance 0, one byte used")
            << quint64(1) << quint64(0) << true << false << false << UsageAlert::Critical;
        QTest::newRow("allowance 0, nothing used")
            << quint64(0) << quint64(0) << true << false << false << UsageAlert::None;
    }
    void dueAlert() {
        QFETCH(quint64, used);
        QFETCH(quint64, allowance);
        QFETCH(bool, enabled);
        QFETCH(bool, warningSent);
        QFETCH(bool, criticalSent);
        QFETCH(UsageAlert, expected);
        // The two levels are left at the StoredSettings defaults. The rows need a warning level
        // above 79 and not over 80, and a critical level above 90 and not over 96; changing the
        // defaults beyond that breaks them.
        StoredSettings settings;
        settings.monthBytes = used;
        settings.monthlyLimitBytes = allowance;
        settings.notificationsEnabled = enabled;
        QCOMPARE(dueUsageAlert(settings, warningSent, criticalSent), expected);
    }

    void trafficBetweenReadings_data() {
        using Readings = QVector<InterfaceCounters>;
        QTest::addColumn<Readings>("before");
        QTest::addColumn<InterfaceTotals>("now");
        QTest::addColumn<quint64>("download");
        QTest::addColumn<quint64>("upload");
        QTest::addColumn<QStringList>("baseline"); // interface keys afterwards
        // An interface of a reading: up and counted automatically unless said.
        const auto at = [](const char *key, quint64 rx, quint64 tx, const char *name = "",
                           bool up = true, bool automatic = true) {
            InterfaceCounters c;
            c.key = QString::fromLatin1(key);
            c.rxBytes = rx;
            c.txBytes = tx;
            c.name = QString::fromLatin1(name);
            c.up = up;
            c.countedAutomatically = automatic;
            return c;
        };
        const Readings eth{at("eth0", 1000, 500)};
        // The traffic is the difference per direction: 1600 - 1000 = 600 bytes down and 520 - 500
        // = 20 up.
        QTest::newRow("counters moved") << eth << reading({at("eth0", 1600, 520)}) << quint64(600)
                                        << quint64(20) << QStringList{"eth0"};
        // The 9000 bytes on wlan0 passed before it was first seen, so they are not traffic between
        // the two readings. They become the point from which the next reading is measured.
        QTest::newRow("new interface only sets its baseline")
            << eth << reading({at("eth0", 1000, 500), at("wlan0", 9000, 9000)}) << quint64(0)
            << quint64(0) << QStringList{"eth0", "wlan0"};
        // Plain unsigned subtraction of 10 - 1000 would wrap to a huge number, so a falling
        // counter, as after an interface restart, gives 0. The directions are judged apart: upload
        // still counts 700 - 500 = 200.
        QTest::newRow("counter went down counts 0")
            << eth << reading({at("eth0", 10, 700)}) << quint64(0) << quint64(200)
            << QStringList{"eth0"};
        // eth0 leaves the baseline, so if it came back it would start afresh as a new interface.
        // tun0 goes on counting: 8 - 5 = 3 and 9 - 5 = 4.
        QTest::newRow("interface gone")
            << Readings{at("eth0", 1, 1), at("tun0", 5, 5)} << reading({at("tun0", 8, 9)})
            << quint64(3) << quint64(4) << QStringList{"tun0"};
        // The failed reading lists no interfaces. Taken at face value it would drop eth0 from the
        // baseline, and the traffic up to the next good reading would be lost.
        QTest::newRow("failed reading keeps the baseline")
            << eth << reading({}, false) << quint64(0) << quint64(0) << QStringList{"eth0"};
        // The key alone does not identify an interface: with the name changed from eth0 to enp3s0,
        // the 600 and 20 bytes of difference are not counted.
        QTest::newRow("renamed under the same key starts from a baseline")
            << Readings{at("if2", 1000, 500, "eth0")} << reading({at("if2", 1600, 520, "enp3s0")})
            << quint64(0) << quint64(0) << QStringList{"if2"};
        // br0 was known but not counted at the first reading. Its 600 bytes of growth may date
        // from before it was counted, so they are left out.
        QTest::newRow("newly counted starts from a baseline")
            << Readings{at("br0", 1000, 500, "", true, false)} << reading({at("br0", 1600, 520)})
            << quint64(0) << quint64(0) << QStringList{"br0"};
        // An interface that is not counted, or is down as in the next row, adds nothing but keeps
        // its key in the baseline.
        QTest::newRow("no longer counted counts nothing")
            << eth << reading({at("eth0", 1600, 520, "", true, false)}) << quint64(0) << quint64(0)
            << QStringList{"eth0"};
        QTest::newRow("down counts nothing") << eth << reading({at("eth0", 1600, 520, "", false)})
                                             << quint64(0) << quint64(0) << QStringList{"eth0"};
    }
    void trafficBetweenReadings() {
        QFETCH(QVector<InterfaceCounters>, before);
        QFETCH(InterfaceTotals, now);
        QFETCH(quint64, download);
        QFETCH(quint64, upload);
        QFETCH(QStringList, baseline);
        QMap<QString, InterfaceSample> previous;
        // Rebuilds the baseline an earlier reading would have left. The third value records
        // whether the interface was being counted then, which takes both being up and being
        // counted automatically.
        for (const InterfaceCounters &c : before)
            previous.insert(c.key, {c.name, c.up && c.countedAutomatically, c.rxBytes, c.txBytes});
        // The map is updated in place as well as read, which is why its keys are checked after the
        // call.
        const InterfaceReadingResult traffic = accountInterfaceReading(previous, now, {});
        QCOMPARE(traffic.download, download);
        QCOMPARE(traffic.upload, upload);
        // QMap returns its keys in ascending order, so the expected lists must be sorted as well,
        // eth0 before wlan0. The byte values stored in the baseline are not compared.
        QCOMPARE(previous.keys(), baseline);
    }

    // The counters stand at 5 and 50 bytes for day 2031-03-10 and period
    // "2031-03". A date later than those starts the day's or the period's
    // count afresh; an earlier one (a clock set back) resets nothing and the
    // counts go on into the stored day and period.
    void rollOver_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("renewalDay");
        QTest::addColumn<bool>("newPeriod");
        QTest::addColumn<quint64>("todayBytes");
        QTest::addColumn<quint64>("monthBytes");
        QTest::addColumn<QString>("dayKey");
        QTest::addColumn<QString>("monthKey");
        const quint64 t = 5, m = 50, none = 0;
        QTest::newRow("same day") << QDate(2031, 3, 10) << 1 << false << t << m << "2031-03-10"
                                  << "2031-03";
        // The day and the period roll separately: the day's 5 bytes are dropped, the period's 50
        // stay, and the result is false because no new period began.
        QTest::newRow("next day") << QDate(2031, 3, 11) << 1 << false << none << m << "2031-03-11"
                                  << "2031-03";
        QTest::newRow("next month")
            << QDate(2031, 4, 1) << 1 << true << none << none << "2031-04-01"
            << "2031-04";
        // Day and month match the stored ones and only the year differs, so a comparison that
        // ignored the year would miss this roll-over.
        QTest::newRow("a year ahead")
            << QDate(2032, 3, 10) << 1 << true << none << none << "2032-03-10"
            << "2032-03";
        // With renewal on the 15th, 14 April still belongs to the period that began on 15 March,
        // so the key stays "2031-03" although the calendar month has changed.
        QTest::newRow("before the renewal day: still the old period")
            << QDate(2031, 4, 14) << 15 << false << none << m << "2031-04-14"
            << "2031-03";
        QTest::newRow("on the renewal day")
            << QDate(2031, 4, 15) << 15 << true << none << none << "2031-04-15"
            << "2031-04";
        // The stored day key stays at the later date. Were it moved back to the 9th, the return to
        // the 10th would look like a new day and clear the count.
        QTest::newRow("a day back") << QDate(2031, 3, 9) << 1 << false << t << m << "2031-03-10"
                                    << "2031-03";
        QTest::newRow("a year back") << QDate(2030, 3, 10) << 1 << false << t << m << "2031-03-10"
                                     << "2031-03";
        QTest::newRow("back to 2000-01-01")
            << QDate(2000, 1, 1) << 1 << false << t << m << "2031-03-10"
            << "2031-03";
        // Renewal on the 10th: the period "2031-03" began on 2031-03-10; the
        // day before belongs to the period "2031-02".
        QTest::newRow("back across the renewal day")
            << QDate(2031, 3, 9) << 10 << false << t << m << "2031-03-10"
            << "2031-03";
    }
    void rollOver() {
        QFETCH(QDate, today);
        QFETCH(int, renewalDay);
        QFETCH(bool, newPeriod);
        QFETCH(quint64, todayBytes);
        QFETCH(quint64, monthBytes);
        QFETCH(QString, dayKey);
        QFETCH(QString, monthKey);
        StoredSettings values;
        values.renewalDay = renewalDay;
        values.dayKey = "2031-03-10";
        values.monthKey = "2031-03";
        values.todayBytes = 5;
        values.monthBytes = 50;
        // The call changes the settings in place and returns whether a new period began, so the
        // checks below look at the same object.
        QCOMPARE(rollUsageCounters(values, today), newPeriod);
        QCOMPARE(values.todayBytes, todayBytes);
        QCOMPARE(values.monthBytes, monthBytes);
        QCOMPARE(values.dayKey, dayKey);
        QCOMPARE(values.monthKey, monthKey);
    }

    // A start with the clock at 2000-01-01 and then one with the right clock
    // keep the period's count, which goes on from where it was; once the
    // clock passes the stored day and period, they roll over as usual.
    void wrongClockThenRightClock() {
        // renewalDay keeps its default. The last step expects 2 January to open a new period,
        // which fits a renewal on the 1st or 2nd.
        StoredSettings values;
        values.dayKey = "2026-12-18";
        values.monthKey = "2026-12";
        values.todayBytes = 1234;
        values.monthBytes = 9876543210ULL;
        // Expected counts after each step's 100 bytes are added. The first three clocks are not
        // past the stored day, so today's count climbs to 1334, 1434 and 1534; 19 December
        // restarts the day alone, and 2 January restarts both counts.
        const struct {
            QDate clock;
            quint64 todayBytes, monthBytes;
        } steps[] = {
            {QDate(2000, 1, 1), 1234 + 100, 9876543210ULL + 100},
            {QDate(2026, 12, 18), 1234 + 200, 9876543210ULL + 200},
            {QDate(2026, 12, 17), 1234 + 300, 9876543210ULL + 300},
            {QDate(2026, 12, 19), 100, 9876543210ULL + 400},
            {QDate(2027, 1, 2), 100, 100},
        };
        for (const auto &step : steps) {
            // Rolling comes before adding, so the 100 bytes belong to the new day. In the other
            // order the reset would wipe them and the fourth step would end at 0 instead of 100.
            rollUsageCounters(values, step.clock);
            values.todayBytes += 100;
            values.monthBytes += 100;
            QCOMPARE(values.todayBytes, step.todayBytes);
            QCOMPARE(values.monthBytes, step.monthBytes);
        }
    }

    // Keys that name no date (a damaged or hand-edited store) take today's;
    // the counts are kept, since nothing says that a new day began.
    void keysThatAreNoDate() {
        StoredSettings values;
        values.dayKey = "yesterday";
        // It has the shape of a period key, but there is no month 13, so checking the format alone
        // would not catch it.
        values.monthKey = "2031-13";
        values.todayBytes = 5;
        values.monthBytes = 50;
        // Replacing an unreadable period key does not count as the start of a new period, so the
        // result is false.
        QVERIFY(!rollUsageCounters(values, QDate(2031, 3, 10)));
        QCOMPARE(values.dayKey, QStringLiteral("2031-03-10"));
        QCOMPARE(values.monthKey, QStringLiteral("2031-03"));
        QCOMPARE(values.todayBytes, quint64(5));
        QCOMPARE(values.monthBytes, quint64(50));
    }

    void saturatingAdd_data() {
        QTest::addColumn<quint64>("a");
        QTest::addColumn<quint64>("b");
        QTest::addColumn<quint64>("sum");
        const quint64 max = std::numeric_limits<quint64>::max();
        QTest::newRow("small") << quint64(2) << quint64(3) << quint64(5);
        // The sum lands exactly on the largest value without overflowing, so the limit itself is a
        // valid result.
        QTest::newRow("up to the maximum") << max - 3 << quint64(3) << max;
        // Ordinary unsigned addition would wrap to 999 here, turning a full counter into an almost
        // empty one.
        QTest::newRow("at the maximum") << max << quint64(1000) << max;
        // The wrapped sum would be max - 3, still huge but smaller than either operand. That makes
        // an overflow detectable even when the result looks plausible.
        QTest::newRow("past it") << max - 1 << max - 1 << max;
    }
    void saturatingAdd() {
        QFETCH(quint64, a);
        QFETCH(quint64, b);
        QFETCH(quint64, sum);
        // The leading :: is required: inside the class the plain name finds this slot, which takes
        // no arguments, and hides the free function under test.
        QCOMPARE(::saturatingAdd(a, b), sum);
    }
};

// Runs with a QCoreApplication, so these tests need no display, unlike those that create a window.
QTEST_GUILESS_MAIN(UsageDecisionsTest)
#include "test_usage_decisions.moc"
