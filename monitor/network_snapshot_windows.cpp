// The snapshot operations on Windows: the Win32 reads live in the Qt-free
// ip_helper_windows part; these adapters only turn its records into the
// program's own.
#include "monitor/ip_helper_windows.h"

#include "monitor/network_snapshot.h"

InterfaceTotals readInterfaceTotals() {
    const iphelper::InterfaceReading reading = iphelper::readInterfaceTotals();
    InterfaceTotals totals;
    totals.ok = reading.ok;
    totals.rxBytes = reading.inOctets;
    totals.txBytes = reading.outOctets;
    totals.interfaces.reserve(static_cast<qsizetype>(reading.interfaces.size()));
    for (const iphelper::InterfaceCount &row : reading.interfaces)
        totals.interfaces.append({QString::number(row.luid), row.inOctets, row.outOctets});
    return totals;
}

QVector<TcpSocketRow> readTcpTable() {
    const std::vector<iphelper::TcpRow> rows = iphelper::readTcpTable();
    QVector<TcpSocketRow> result;
    result.reserve(static_cast<qsizetype>(rows.size()));
    for (const iphelper::TcpRow &row : rows)
        result.append({row.state, row.localAddress, row.localPort, row.remoteAddress,
                       row.remotePort, row.pid});
    return result;
}

QVector<UdpSocketRow> readUdpTable() {
    const std::vector<iphelper::UdpRow> rows = iphelper::readUdpTable();
    QVector<UdpSocketRow> result;
    result.reserve(static_cast<qsizetype>(rows.size()));
    for (const iphelper::UdpRow &row : rows)
        result.append({row.localAddress, row.localPort, row.pid});
    return result;
}

// Windows reads the two tables with separate calls that share nothing.
void readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp) {
    if (tcp != nullptr)
        *tcp = readTcpTable();
    if (udp != nullptr)
        *udp = readUdpTable();
}

QString queryProcessImagePath(quint32 pid) {
    return QString::fromStdWString(iphelper::queryProcessImagePath(pid));
}

QString findProcessExeName(quint32 pid) {
    return QString::fromStdWString(iphelper::findProcessExeName(pid));
}

// Per-connection counters on Windows (SetPerTcpConnectionEStats) need an
// elevated process; the monitor runs as an ordinary user and so has none.
ClosedTcpSockets takeClosedTcpSockets() {
    return {};
}
