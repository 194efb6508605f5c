// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"
#include <QWidget>

QWidget *SonderiWindow::buildSettingsPage() {
    return new QWidget;
}
QFrame *SonderiWindow::makePanel() {
    return nullptr;
}
QFrame *SonderiWindow::makeSectionPanel(const QString &) {
    return nullptr;
}
void SonderiWindow::applyControlCenter() {}
void SonderiWindow::applySettingsToUi() {}
