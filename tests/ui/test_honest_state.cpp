// What the window says about its state is true: the pause indicators, the
// status line after an action, the title bar text.
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The pause state as every indicator shows it:
// "<paused> <button text> <red look> <tray entry>".
QString pauseIndicators(const SonderiWindow &w) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(w.paused ? "paused" : "running", w.pauseButton->text(),
             w.pauseButton->styleSheet().isEmpty() ? "plain" : "red", w.trayPauseAction->text());
}

const QString pausedLook = QStringLiteral("paused Resume red Resume monitoring");
const QString runningLook = QStringLiteral("running Pause plain Pause monitoring");

} // namespace

class HonestStateTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> openWith(bool startPaused) {
        kelvoStore().setValue(QStringLiteral("pauseOnLaunch"), startPaused);
        kelvoStore().sync();
        auto w = std::make_unique<SonderiWindow>(fake->source());
        w->refreshTimer->stop();
        return w;
    }

private slots:
    // Started paused: every indicator says so, and the first click resumes.
    void startsPaused() {
        auto w = openWith(true);
        QCOMPARE(pauseIndicators(*w), pausedLook);
        QCOMPARE(w->statusLabel->text(), QStringLiteral("Monitoring paused"));
        QTest::mouseClick(w->pauseButton, Qt::LeftButton);
        QCOMPARE(pauseIndicators(*w), runningLook);
    }

    // Started paused, the window shows the counters it loaded, not zeros,
    // although no tick runs until the user resumes.
    void startedPausedShowsTheStoredCounters() {
        const QDate today = QDate::currentDate();
        kelvoStore().setValue(QStringLiteral("dayKey"), today.toString(Qt::ISODate));
        kelvoStore().setValue(QStringLiteral("todayBytes"), QVariant::fromValue<quint64>(3000));
        kelvoStore().setValue(QStringLiteral("monthBytes"), QVariant::fromValue<quint64>(5000));
        auto w = openWith(true);
        QCOMPARE(w->monthBytes, 5000ULL);
        QCOMPARE(w->monthCard.valueLabel->text(), formatBytes(5000));
        QVERIFY2(w->sessionLabel->text().contains(QStringLiteral("Month: ") + formatBytes(5000)),
                 qPrintable(w->sessionLabel->text()));
    }

    // Later, applying settings pauses only when "Start paused" was just
    // switched on, never because it stays on.
    void applyingSettingsWithStartPaused_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("after");
        QTest::newRow("a profile") << "profile" << runningLook;
        QTest::newRow("the mini monitor toggle") << "mini" << runningLook;
        QTest::newRow("Apply, the box still ticked") << "apply" << runningLook;
        QTest::newRow("Apply, the box ticked anew") << "untick, apply, tick, apply" << pausedLook;
    }
    void applyingSettingsWithStartPaused() {
        QFETCH(QString, step);
        QFETCH(QString, after);
        auto w = openWith(true);
        w->setPaused(); // the user resumes
        QCOMPARE(pauseIndicators(*w), runningLook);
        if (step == QLatin1String("profile")) {
            w->applyProfile(QStringLiteral("Gaming"));
        } else if (step == QLatin1String("mini")) {
            w->toggleMiniMonitor();
        } else if (step == QLatin1String("apply")) {
            w->applyControlCenter();
        } else {
            w->startPausedCheck->setChecked(false);
            w->applyControlCenter();
            QCOMPARE(pauseIndicators(*w), runningLook);
            w->startPausedCheck->setChecked(true);
            w->applyControlCenter();
        }
        QCOMPARE(pauseIndicators(*w), after);
    }

    // An action's message stays a few seconds before the tick's figures
    // take the status line back.
    void statusMessagesStay_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("Reset session") << "reset"
                                       << "Session counters reset";
        QTest::newRow("Pause") << "pause"
                               << "Monitoring paused";
        QTest::newRow("a profile") << "profile"
                                   << "Profile applied: Work";
        QTest::newRow("Clear all rules") << "clear"
                                         << "All rules cleared";
    }
    void statusMessagesStay() {
        QFETCH(QString, action);
        QFETCH(QString, message);
        qint64 now = 1000000; // outlives the window, whose last flush reads it
        auto w = openWith(false);
        w->monotonicMs = [&now] { return now; };
        if (action == QLatin1String("reset"))
            QTest::mouseClick(w->resetSessionButton, Qt::LeftButton);
        else if (action == QLatin1String("pause"))
            QTest::mouseClick(w->pauseButton, Qt::LeftButton);
        else if (action == QLatin1String("profile"))
            w->applyProfile(QStringLiteral("Work"));
        else
            w->clearAllRules();
        QCOMPARE(w->statusLabel->text(), message);

        now += 1000;
        w->refreshDashboard();
        QCOMPARE(w->statusLabel->text(), message);
        now += 3000;
        w->refreshDashboard();
        QVERIFY2(w->statusLabel->text().startsWith(QLatin1String("Applications: ")),
                 qPrintable(w->statusLabel->text()));
    }

    // Clear all rules sits on the Rules Manager, which has no status line:
    // a toast tells what happened.
    void clearAllRulesIsToldOnTheRulesPage() {
        auto w = openWith(false);
        w->rules[QStringLiteral("mail")].blocked = true;
        w->showRulesPage();
        w->clearAllRules();
        QCOMPARE(w->toastLabel->text(), QStringLiteral("All rules cleared"));
        QVERIFY(!w->toastFrame->isHidden());
    }

    // The title the user typed is shown as typed, markup included.
    void titleIsPlainText() {
        auto w = openWith(false);
        const QString typed = QStringLiteral("<font color=red>Home</font>");
        w->titleEdit->setText(typed);
        w->applyControlCenter();
        QCOMPARE(w->titleLabel->text(), typed);
        // Drawn as typed: no red anywhere, as the markup would make it.
        w->resize(w->minimumSize());
        const QImage drawn = w->titleLabel->grab().toImage();
        bool red = false;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                red = red || (c.red() > 160 && c.green() < 90 && c.blue() < 90);
            }
        QVERIFY(!red);
    }
};

QTEST_MAIN(HonestStateTest)
#include "test_honest_state.moc"
