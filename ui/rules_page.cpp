// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"
#include <QWidget>

QWidget *SonderiWindow::buildRulesPage() {
    return new QWidget;
}
QFrame *SonderiWindow::makeBadge(const QString &) {
    return nullptr;
}
