// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"
#include <QWidget>

QWidget *SonderiWindow::buildDashboardPage() { return new QWidget; }
MetricCard SonderiWindow::makeMetricCard(const QString &, const QString &, const QString &) {
    return {};
}
