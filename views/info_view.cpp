// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"


QString formatIpv4(quint32) { return QStringLiteral("0.0.0.0"); }
QString tcpStateName(quint32) { return QStringLiteral("Unknown"); }
void SonderiWindow::showAppDetails(int) {}
QVector<ConnectionRow> SonderiWindow::listConnections(quint32, int) { return {}; }
