/*
 * Runs the census on the window's own snapshot source, passing tcpRows through.
 */
#include "app/sonderi_window.h"
#include "monitor/census.h"

QVector<AppUsage> SonderiWindow::scanApplications(QVector<TcpSocketRow> *tcpRows) {
    return takeCensus(*snapshotSource, tcpRows);
}
