// The decisions of the usage counters without a window: which allowance
// alert is due, the traffic between two interface readings, and the
// roll-over of the day and period totals.
#include "monitor/usage_accounting.h"
#include "monitor/usage_alert_levels.h"

#include <QTest>

Q_DECLARE_METATYPE(UsageAlert)

namespace {

InterfaceTotals reading(const QVector<InterfaceCounters> &interfaces, bool ok = true) {
    InterfaceTotals totals;
    totals.ok = ok;
    totals.interfaces = interfaces;
    return totals;
}

} // namespace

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
        const quint64 gb = 1000000000ULL;
        QTest::newRow("below the warning")
            << 79 * gb << 100 * gb << true << false << false << UsageAlert::None;
        QTest::newRow("at the warning")
            << 80 * gb << 100 * gb << true << false << false << UsageAlert::Warning;
        QTest::newRow("warning already given")
            << 90 * gb << 100 * gb << true << true << false << UsageAlert::None;
        QTest::newRow("both passed: critical first")
            << 96 * gb << 100 * gb << true << false << false << UsageAlert::Critical;
        QTest::newRow("both passed, critical given: then the warning")
            << 96 * gb << 100 * gb << true << false << true << UsageAlert::Warning;
        QTest::newRow("both given")
            << 200 * gb << 100 * gb << true << true << true << UsageAlert::None;
        QTest::newRow("alerts off")
            << 200 * gb << 100 * gb << false << false << false << UsageAlert::None;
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
        const Readings eth{{"eth0", 1000, 500}};
        QTest::newRow("counters moved") << eth << reading({{"eth0", 1600, 520}}) << quint64(600)
                                        << quint64(20) << QStringList{"eth0"};
        QTest::newRow("new interface only sets its baseline")
            << eth << reading({{"eth0", 1000, 500}, {"wlan0", 9000, 9000}}) << quint64(0)
            << quint64(0) << QStringList{"eth0", "wlan0"};
        QTest::newRow("counter went down counts 0")
            << eth << reading({{"eth0", 10, 700}}) << quint64(0) << quint64(200)
            << QStringList{"eth0"};
        QTest::newRow("interface gone")
            << Readings{{"eth0", 1, 1}, {"tun0", 5, 5}} << reading({{"tun0", 8, 9}}) << quint64(3)
            << quint64(4) << QStringList{"tun0"};
        QTest::newRow("failed reading keeps the baseline")
            << eth << reading({}, false) << quint64(0) << quint64(0) << QStringList{"eth0"};
    }
    void trafficBetweenReadings() {
        QFETCH(QVector<InterfaceCounters>, before);
        QFETCH(InterfaceTotals, now);
        QFETCH(quint64, download);
        QFETCH(quint64, upload);
        QFETCH(QStringList, baseline);
        QMap<QString, InterfaceCounters> previous;
        for (const InterfaceCounters &c : before)
            previous.insert(c.key, c);
        const InterfaceTraffic traffic = countInterfaceTraffic(previous, now);
        QCOMPARE(traffic.download, download);
        QCOMPARE(traffic.upload, upload);
        QCOMPARE(previous.keys(), baseline);
    }

    void rollOver_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("renewalDay");
        QTest::addColumn<bool>("newPeriod");
        QTest::addColumn<quint64>("todayBytes");
        QTest::addColumn<quint64>("monthBytes");
        // The counters start on 2031-03-10, period "2031-03", 5 and 50 bytes.
        QTest::newRow("same day") << QDate(2031, 3, 10) << 1 << false << quint64(5) << quint64(50);
        QTest::newRow("next day") << QDate(2031, 3, 11) << 1 << false << quint64(0) << quint64(50);
        QTest::newRow("next month") << QDate(2031, 4, 1) << 1 << true << quint64(0) << quint64(0);
        QTest::newRow("before the renewal day: still the old period")
            << QDate(2031, 4, 14) << 15 << false << quint64(0) << quint64(50);
        QTest::newRow("on the renewal day")
            << QDate(2031, 4, 15) << 15 << true << quint64(0) << quint64(0);
    }
    void rollOver() {
        QFETCH(QDate, today);
        QFETCH(int, renewalDay);
        QFETCH(bool, newPeriod);
        QFETCH(quint64, todayBytes);
        QFETCH(quint64, monthBytes);
        StoredSettings values;
        values.renewalDay = renewalDay;
        values.dayKey = "2031-03-10";
        values.monthKey = "2031-03";
        values.todayBytes = 5;
        values.monthBytes = 50;
        QCOMPARE(rollUsageCounters(values, today), newPeriod);
        QCOMPARE(values.todayBytes, todayBytes);
        QCOMPARE(values.monthBytes, monthBytes);
        QCOMPARE(values.dayKey, today.toString(Qt::ISODate));
        QCOMPARE(values.monthKey, allowancePeriodKey(today, renewalDay));
    }
};

QTEST_GUILESS_MAIN(UsageDecisionsTest)
#include "test_usage_decisions.moc"
