// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"
#include <QCloseEvent>

void SonderiWindow::toggleMiniMonitor() {}
void SonderiWindow::setMiniMonitorEnabled(bool) {}
void SonderiWindow::createTrayIcon() {}
void SonderiWindow::setPaused() {
    paused = !paused;
}
void SonderiWindow::showMainWindow() {}
void SonderiWindow::openRulesManager() {}
void SonderiWindow::exitApplication() {}
void SonderiWindow::onTrayActivated(QSystemTrayIcon::ActivationReason) {}
void SonderiWindow::closeEvent(QCloseEvent *event) {
    saveSettings();
    event->accept();
}
