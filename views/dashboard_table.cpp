// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"


void SonderiWindow::refreshDashboard() {}
void SonderiWindow::fillAppRow(int, const QString &, const QString &, const QString &, const QString &,
                               const QString &, const QString &, const QString &, const QString &,
                               bool) {}
bool SonderiWindow::isAppRow(const QString &name) const { return !name.isEmpty(); }
QIcon SonderiWindow::appIcon(const QString &) { return {}; }
void SonderiWindow::onDashboardSearchChanged(const QString &) {}
