#include "app/sonderi_window.h"

#include "ui/mini_speed_widget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QSessionManager>
#include <QTimer>

SonderiWindow::SonderiWindow() : SonderiWindow(makeLiveSnapshotSource()) {}

SonderiWindow::SonderiWindow(std::unique_ptr<NetworkSnapshotSource> source)
    : QMainWindow(nullptr), snapshotSource(std::move(source)) {
    // Every state field already holds its default (see the header).
    setWindowTitle(QStringLiteral("Kelvo Network Monitor"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setMinimumSize(1180, 780);
    resize(1180, 800);

    // Settings come first, so that every builder below sees the stored values.
    loadSettings();
    history = std::make_unique<HistoryRecorder>(historyDatabasePath());
    setWindowIcon(QIcon(assetPath(QStringLiteral("kelvo-site-icon.svg"))));
    buildUi();
    createTrayIcon();

    miniMonitor = new MiniSpeedWidget();
    // Closed by the user from the desktop: switched off as by its toggles.
    // The desktop closing windows as the session or the program ends is no
    // choice of the user's.
    miniMonitor->closedByDesktop = [this] {
        if (miniWidgetEnabled && !quitRequested && !qGuiApp->isSavingSession())
            setMiniMonitorEnabled(false);
    };
    miniMonitor->setSpeeds(lastDownloadBytes, lastUploadBytes);
    if (miniWidgetEnabled) {
        miniMonitor->move(x() + width() - 250, y() + 70);
        miniMonitor->show();
    }

    // The baseline: the first tick counts only traffic since now.
    quint64 ignoredDownload = 0;
    quint64 ignoredUpload = 0;
    takeInterfaceReading(ignoredDownload, ignoredUpload);
    refreshInterfacesPanel();

    // Opening the history now tells the user at once about a file that had
    // to be moved aside, and starts the applications' totals from it; from
    // here on it is written once a minute.
    flushHistory();
    historyFlushTimer = new QTimer(this);
    connect(historyFlushTimer, &QTimer::timeout, this, [this] { flushHistory(); });
    historyFlushTimer->start(60000);
    // A damaged settings file was kept aside and read line by line: said once.
    showStoreSaveProblem();
    if (const QString notice = settingsStore.takeNotice(); !notice.isEmpty()) {
        showStatus(notice);
        showToast(notice);
    }

    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, [this] { tick(); });
    refreshTimer->start(refreshIntervalMs);

    // The last save on every way out: the session manager's request before a
    // logout, and the end of the event loop, however it came.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { saveSettings(); });
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { saveSettings(); });

    // Every pause indicator shows a paused start, and the first click on
    // the Pause button resumes. No tick counts until then, so the counters
    // are shown as loaded, on today's day and period: a start on a later day
    // shows none of the stored day's bytes as today's.
    if (pauseOnLaunch) {
        rollCountersTo(currentDate());
        refreshDashboard();
        setMonitoringPaused(true);
    }
    // Into the tray; on a desktop without one, the taskbar is the only way
    // back, so the window starts minimised there instead.
    if (startMinimized)
        QTimer::singleShot(0, this, [this] {
            if (trayAvailable())
                hide();
            else
                showMinimized();
        });
}

SonderiWindow::~SonderiWindow() {
    // Child widgets die in the base destructor, after this object's own parts;
    // an open cell editor commits its text on the way and would reach a
    // handler of a half-destroyed window. Nothing may reach the window now.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    // The mini monitor is a top-level widget of its own; it lives exactly as
    // long as the window. Nothing is saved here: closeEvent did the last save.
    delete miniMonitor;
    miniMonitor = nullptr;
    // What the last minute recorded, unless closeEvent has written it already.
    if (history && history->hasPending())
        history->flush(countedDay(dayKey, currentDate()), historyMinuteOf(wallClockMs()),
                       monotonicMs());
}

void SonderiWindow::loadSettings() {
    settingsStore.load(*this, rules, currentDate());
}

void SonderiWindow::saveSettings() {
    settingsStore.save(*this, rules);
    showStoreSaveProblem(true);
}

void SonderiWindow::saveCountersWhenDue() {
    settingsStore.saveCountersWhenDue(*this, rules, monotonicMs());
    showStoreSaveProblem();
}

void SonderiWindow::showStoreSaveProblem(bool everyTime) {
    const QString problem = settingsStore.problem();
    const bool sayAgain = everyTime && !problem.isEmpty();
    if (problem == storeSaveProblem && !sayAgain)
        return;
    storeSaveProblem = problem;
    const QString text = problem.isEmpty() ? QStringLiteral("Settings are saved again") : problem;
    // Held like any message, so that a rebuild that follows does not put
    // the figures back over it at once.
    showStatus(text);
    if (!problem.isEmpty())
        showToast(text);
}
