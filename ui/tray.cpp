#include "app/sonderi_window.h"
#include "rules/profile_presets.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Shows the window again from the tray, also when it was minimised: show()
// alone leaves a minimised window minimised, and the user who clicked the
// tray icon would see nothing happen. A maximised window stays maximised.
void bringBack(QWidget *window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

} // namespace

void SonderiWindow::createTrayIcon() {
    const QIcon icon(assetPath(QStringLiteral("kelvo-site-icon.svg")));
    trayIcon = new QSystemTrayIcon(icon, this);

    auto *openAction = new QAction(QStringLiteral("Open Kelvo"), this);
    trayPauseAction = new QAction(QStringLiteral("Pause monitoring"), this);
    auto *rulesAction = new QAction(QStringLiteral("Open Rules Manager"), this);
    trayMiniAction = new QAction(QStringLiteral("Show Mini monitor"), this);
    trayMiniAction->setCheckable(true);
    trayMiniAction->setChecked(miniWidgetEnabled);

    auto *profileMenu = new QMenu(QStringLiteral("Profile"), this);
    for (const QString &profile : profileNames()) {
        auto *action = new QAction(profile, this);
        profileMenu->addAction(action);
        // Always applied, also when it is the current profile: choosing it
        // here restores the preset's values.
        connect(action, &QAction::triggered, this, [this, profile] { applyProfile(profile); });
    }
    auto *exitAction = new QAction(QStringLiteral("Exit"), this);

    auto *menu = new QMenu(this);
    menu->addAction(openAction);
    menu->addAction(rulesAction);
    menu->addSeparator();
    menu->addAction(trayPauseAction);
    menu->addAction(trayMiniAction);
    menu->addMenu(profileMenu);
    menu->addSeparator();
    menu->addAction(exitAction);
    trayIcon->setContextMenu(menu);
    trayIcon->show();

    connect(openAction, &QAction::triggered, this, [this] { showMainWindow(); });
    connect(rulesAction, &QAction::triggered, this, [this] { openRulesManager(); });
    connect(trayPauseAction, &QAction::triggered, this, [this] { setPaused(); });
    connect(trayMiniAction, &QAction::triggered, this,
            [this](bool checked) { setMiniMonitorEnabled(checked); });
    connect(exitAction, &QAction::triggered, this, [this] { exitApplication(); });
    connect(trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onTrayActivated(reason); });
}

void SonderiWindow::setPaused() {
    setMonitoringPaused(!paused);
}

void SonderiWindow::setMonitoringPaused(bool on) {
    paused = on;
    if (pauseButton) {
        pauseButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        // The dark red look while paused; an empty sheet hands the button back
        // to the window's style sheet.
        pauseButton->setStyleSheet(
            paused ? QStringLiteral("background:#3b1218; color:#fecdd3; border:1px solid #7f1d1d;")
                   : QString());
    }
    if (trayPauseAction)
        trayPauseAction->setText(paused ? QStringLiteral("Resume monitoring")
                                        : QStringLiteral("Pause monitoring"));
    showStatus(paused ? QStringLiteral("Monitoring paused") : QStringLiteral("Monitoring resumed"));
}

void SonderiWindow::closeEvent(QCloseEvent *event) {
    // Hidden with no tray icon to bring it back, the window would be lost
    // until the next start: without a tray, closing quits.
    if (closeToTray && !quitRequested && trayAvailable()) {
        hide();
        if (trayIcon)
            trayIcon->showMessage(QStringLiteral("Still watching your usage"),
                                  QStringLiteral("Kelvo is running in the background."),
                                  QSystemTrayIcon::Information, 2500);
        event->ignore();
        return;
    }
    saveSettings();
    flushHistory();
    event->accept();
    // The window may already be hidden in the tray, and then closing it does
    // not count as the last window going away; end the event loop here, so
    // that the program really ends. Outside a running event loop this does
    // nothing.
    QCoreApplication::quit();
}

bool SonderiWindow::hiddenByUser() const {
    return (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) || isMinimized();
}

void SonderiWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    watchFrameEdges();
    refreshIfOutdated();
    // The graphs were not fed while the window was hidden.
    refreshRateGraphs();
}

void SonderiWindow::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    // Restored from the taskbar: a minimised window stays shown, so no show
    // event comes.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        refreshIfOutdated();
}

void SonderiWindow::refreshIfOutdated() {
    if (dashboardOutdated && !hiddenByUser()) {
        dashboardOutdated = false;
        refreshDashboard();
    }
}

void SonderiWindow::showMainWindow() {
    bringBack(this);
    raise();
    activateWindow();
}

void SonderiWindow::openRulesManager() {
    bringBack(this);
    showRulesPage();
    raise();
    activateWindow();
}

void SonderiWindow::exitApplication() {
    quitRequested = true;
    close();
}

void SonderiWindow::onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        showMainWindow();
}
