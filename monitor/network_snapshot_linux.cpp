// Placeholder definitions; replaced by the procfs/sysfs reader.
#include "monitor/network_snapshot.h"
#include "monitor/network_snapshot_linux.h"

static QString g_root = QStringLiteral("/");
void setSnapshotRoot(const QString &root) { g_root = root; }
QString snapshotRoot() { return g_root; }
InterfaceTotals readInterfaceTotals() { return {}; }
QVector<TcpSocketRow> readTcpTable() { return {}; }
QVector<UdpSocketRow> readUdpTable() { return {}; }
QString queryProcessImagePath(quint32) { return {}; }
QString findProcessExeName(quint32) { return {}; }
