#include "app/sonderi_window.h"
#include "monitor/census.h"

QVector<AppUsage> SonderiWindow::scanApplications() {
    return takeCensus(*snapshotSource);
}
