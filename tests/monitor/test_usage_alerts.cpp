/*
 * Drives a real SonderiWindow one tick at a time and checks which usage alert it shows. A test
 * writes the month's usage, the alerts switch or other settings straight into the window, calls
 * tickToast(), then compares the toast text and the two sent flags. The flags live in the window
 * and carry over from tick to tick, so each expected result depends on the steps before it. Setup
 * stops the refresh timer, which leaves tickToast() as the source of ticks.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr quint64 GiB = 1073741824ULL;

// One tick: the month's usage and the alerts switch going into it, the toast
// it should show ("" for none) and the two flags afterwards.
struct AlertStep {
    // Total usage written into the window before the tick, not an amount to add to the previous
    // step.
    quint64 monthBytes;
    bool notifications;
    QString toast;
    bool warningSent;
    bool criticalSent;
};
using AlertSteps = QVector<AlertStep>;

const QString warning80 = QStringLiteral("Warning usage: 80% reached");
const QString critical95 = QStringLiteral("Critical usage: 95% reached");

} // namespace

// Lets the whole list of steps travel as one test column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(AlertSteps)

class UsageAlertsTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> w;

    // Runs one tick and returns the toast it showed, "" for none.
    QString tickToast() {
        // Clearing first means that text found afterwards was set by this tick and is not left
        // over from an earlier one.
        if (w->toastLabel)
            w->toastLabel->clear();
        w->tick();
        // A missing label gives a text that equals neither "" nor an expected toast, so a silent
        // step cannot pass merely because there was nothing to read.
        return w->toastLabel ? w->toastLabel->text() : QStringLiteral("<no toast label>");
    }

protected:
    void setUp() override {
        // Constant counters: the ticks add no traffic, the test sets the usage.
        fake->addInterface(QStringLiteral("eth0"), 1000, 1000);
        w = std::make_unique<SonderiWindow>(fake->source());
        w->refreshTimer->stop();
    }
    void tearDown() override { w.reset(); }

private slots:

    void levels_data() {
        QTest::addColumn<quint64>("allowance");
        QTest::addColumn<int>("warningLevel");
        QTest::addColumn<int>("criticalLevel");
        QTest::addColumn<AlertSteps>("steps");
        // With 100 GiB as the allowance, a usage in GiB reads directly as a percentage: 85 * GiB
        // is 85%.
        const quint64 standard = 100 * GiB;

        QTest::newRow("below both levels")
            << standard << 80 << 95 << AlertSteps{{50 * GiB, true, "", false, false}};
        // 80% of 107374182400 bytes is exactly 85899345920, so reaching the level is enough. The
        // second tick has the same usage but stays silent because the warning is already marked as
        // sent.
        QTest::newRow("exactly at the warning level")
            << standard << 80 << 95
            << AlertSteps{{85899345920ULL, true, warning80, true, false},
                          {85899345920ULL, true, "", true, false}};
        // 85899345919 bytes is a hair under 80%, so the comparison must not round the percentage
        // up.
        QTest::newRow("one byte below the warning level")
            << standard << 80 << 95 << AlertSteps{{85899345919ULL, true, "", false, false}};
        QTest::newRow("exactly at the critical level")
            << standard << 80 << 95
            << AlertSteps{{95 * GiB, true, critical95, true, true},
                          {95 * GiB, true, "", true, true}};
        // The critical alert counts as the warning too: it is never followed
        // by the lower one.
        QTest::newRow("both passed in one tick: critical only")
            << standard << 80 << 95
            << AlertSteps{{97 * GiB, true, critical95, true, true},
                          {97 * GiB, true, "", true, true},
                          {98 * GiB, true, "", true, true}};
        // A warning already sent silences 90% but does not hold back the critical alert at 96%.
        QTest::newRow("warning, then critical as usage grows")
            << standard << 80 << 95
            << AlertSteps{{85 * GiB, true, warning80, true, false},
                          {90 * GiB, true, "", true, false},
                          {96 * GiB, true, critical95, true, true}};
        // One byte used of an allowance taken as one byte is 100%, past both levels.
        QTest::newRow("allowance 0 counts as one byte")
            << quint64(0) << 80 << 95
            << AlertSteps{{1, true, critical95, true, true}, {1, true, "", true, true}};
        QTest::newRow("allowance 0, nothing used")
            << quint64(0) << 80 << 95 << AlertSteps{{0, true, "", false, false}};
        // An alert held back by the switch is not marked as sent, so it still appears at the first
        // tick after the switch goes on.
        QTest::newRow("notifications off, then on")
            << standard << 80 << 95
            << AlertSteps{{90 * GiB, false, "", false, false},
                          {90 * GiB, false, "", false, false},
                          {90 * GiB, true, warning80, true, false}};
        QTest::newRow("notifications off keeps the flags already set")
            << standard << 80 << 95
            << AlertSteps{{85 * GiB, true, warning80, true, false},
                          {96 * GiB, false, "", true, false},
                          {96 * GiB, true, critical95, true, true}};
        // The texts carry the configured level, not the measured usage.
        QTest::newRow("warning level above the critical one")
            << standard << 90 << 50
            << AlertSteps{{60 * GiB, true, "Critical usage: 50% reached", true, true},
                          {95 * GiB, true, "", true, true}};
    }
    void levels() {
        QFETCH(quint64, allowance);
        QFETCH(int, warningLevel);
        QFETCH(int, criticalLevel);
        QFETCH(AlertSteps, steps);
        // notify80 and notify95 hold configurable percentages despite their names: one row sets
        // them to 90 and 50.
        w->monthlyLimitBytes = allowance;
        w->notify80 = warningLevel;
        w->notify95 = criticalLevel;
        for (int i = 0; i < steps.size(); ++i) {
            const AlertStep &step = steps[i];
            w->monthBytes = step.monthBytes;
            w->notificationsEnabled = step.notifications;
            const QString toast = tickToast();
            const QByteArray where = "tick " + QByteArray::number(i + 1);
            QVERIFY2(w->warningAlertSent == step.warningSent, where);
            QVERIFY2(w->criticalAlertSent == step.criticalSent, where);
            QVERIFY2(toast == step.toast, where + ": " + toast.toUtf8());
        }
    }

    // After both levels were announced: a manual reset of the counters keeps
    // them announced for the rest of the period, a new period announces them
    // again.
    void afterTheAnnouncements_data() {
        QTest::addColumn<bool>("newPeriod");
        QTest::addColumn<bool>("flagsAfter");
        QTest::addColumn<QString>("toastAgain");
        QTest::newRow("manual reset keeps the flags") << false << true << "";
        QTest::newRow("new allowance period clears them") << true << false << critical95;
    }
    // Neither allowance nor levels are set here, so the test rests on a new window's defaults: a
    // critical level of 95 and an allowance of at most about 104.2 GiB, of which 99 GiB is 95%.
    void afterTheAnnouncements() {
        QFETCH(bool, newPeriod);
        QFETCH(bool, flagsAfter);
        QFETCH(QString, toastAgain);
        w->monthBytes = 99 * GiB;
        QCOMPARE(tickToast(), critical95);
        QCOMPARE(tickToast(), QString());

        if (newPeriod) {
            // addMonths() clips to the length of the month, so 31 January becomes the last day of
            // February. The date is captured by value because the window calls the lambda after
            // this block has ended.
            const QDate nextPeriod = QDate::currentDate().addMonths(1);
            w->currentDate = [nextPeriod] { return nextPeriod; };
        } else {
            w->resetUsageCounters();
        }
        // For a new period it is this tick that notices the date and clears the count, so it must
        // run before the checks below and before usage is raised again; otherwise the new 99 GiB
        // would be wiped too.
        QCOMPARE(tickToast(), QString());
        QCOMPARE(w->monthBytes, quint64(0));
        QCOMPARE(w->warningAlertSent, flagsAfter);
        QCOMPARE(w->criticalAlertSent, flagsAfter);

        w->monthBytes = 99 * GiB;
        QCOMPARE(tickToast(), toastAgain);
    }

    void pausedMonitoringGivesNoAlert() {
        // The same usage brings up the critical toast in the test above, so the silence here comes
        // from the pause.
        w->monthBytes = 99 * GiB;
        w->paused = true;
        QCOMPARE(tickToast(), QString());
        QVERIFY(!w->criticalAlertSent);
    }
};

QTEST_MAIN(UsageAlertsTest)
#include "test_usage_alerts.moc"
