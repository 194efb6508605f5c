#pragma once

// The snapshot source of Windows: the IP Helper tables and the process
// functions of Win32, through the Qt-free ip_helper_windows part.

#include "monitor/network_snapshot.h"

class WindowsSnapshotSource : public NetworkSnapshotSource {
public:
    InterfaceTotals readInterfaceTotals() override;
    QVector<TcpSocketRow> readTcpTable() override;
    QVector<UdpSocketRow> readUdpTable() override;
    QString queryProcessImagePath(quint32 pid) override;
    QString findProcessExeName(quint32 pid) override;
    ClosedTcpSockets takeClosedTcpSockets() override;
};
