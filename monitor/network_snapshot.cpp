/*
 * Forwards the free functions to one live source and gives the base class its default read of both
 * socket tables.
 */
#include "monitor/network_snapshot.h"

void NetworkSnapshotSource::readSocketTables(QVector<TcpSocketRow> *tcp,
                                             QVector<UdpSocketRow> *udp) {
    // Inside the class this names the virtual member, not the free function below, so the
    // platform's own reader runs.
    if (tcp != nullptr)
        *tcp = readTcpTable();
    if (udp != nullptr)
        *udp = readUdpTable();
}

namespace {

NetworkSnapshotSource &liveSource() {
    // Built on first use and kept, so what the source remembers carries over between calls.
    static const std::unique_ptr<NetworkSnapshotSource> source = makeLiveSnapshotSource();
    return *source;
}

} // namespace

InterfaceTotals readInterfaceTotals() {
    return liveSource().readInterfaceTotals();
}

QVector<TcpSocketRow> readTcpTable() {
    return liveSource().readTcpTable();
}

QVector<UdpSocketRow> readUdpTable() {
    return liveSource().readUdpTable();
}

QString queryProcessImagePath(quint32 pid) {
    return liveSource().queryProcessImagePath(pid);
}

QString findProcessExeName(quint32 pid) {
    return liveSource().findProcessExeName(pid);
}

void readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp) {
    liveSource().readSocketTables(tcp, udp);
}
