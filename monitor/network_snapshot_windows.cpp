// The Win32 reads live in the Qt-free ip_helper_windows part; this source only
// turns its records into the program's own. The two socket tables are read
// with separate calls that share nothing.
#include "monitor/network_snapshot_windows.h"

#include "monitor/ip_helper_windows.h"

std::unique_ptr<NetworkSnapshotSource> makeLiveSnapshotSource() {
    return std::make_unique<WindowsSnapshotSource>();
}

namespace {

InterfaceKind windowsInterfaceKind(std::uint32_t type, bool hardware) {
    switch (type) {
    case IF_TYPE_SOFTWARE_LOOPBACK:
        return InterfaceKind::Loopback;
    case IF_TYPE_PPP:
        return InterfaceKind::PointToPoint;
    case iphelper::kIfTypeWwanPp:
    case iphelper::kIfTypeWwanPp2:
        return InterfaceKind::MobileBroadband;
    case IF_TYPE_TUNNEL:
        return InterfaceKind::Tunnel;
    case IF_TYPE_ETHERNET_CSMACD:
        return hardware ? InterfaceKind::Ethernet : InterfaceKind::Virtual;
    case IF_TYPE_IEEE80211:
        return hardware ? InterfaceKind::WiFi : InterfaceKind::Virtual;
    default:
        return hardware ? InterfaceKind::Other : InterfaceKind::Virtual;
    }
}

} // namespace

InterfaceTotals WindowsSnapshotSource::readInterfaceTotals() {
    const iphelper::InterfaceReading reading = iphelper::readInterfaceTotals();
    InterfaceTotals totals;
    totals.ok = reading.ok;
    totals.rxBytes = reading.inOctets;
    totals.txBytes = reading.outOctets;
    totals.interfaces.reserve(static_cast<qsizetype>(reading.interfaces.size()));
    for (const iphelper::InterfaceCount &row : reading.interfaces) {
        InterfaceCounters counters;
        counters.key = QString::number(row.luid);
        counters.rxBytes = row.inOctets;
        counters.txBytes = row.outOctets;
        counters.name = QString::fromStdWString(row.alias);
        counters.kind = windowsInterfaceKind(row.type, row.hardware);
        counters.up = row.up;
        counters.countedAutomatically = row.countedAutomatically;
        totals.interfaces.append(std::move(counters));
    }
    return totals;
}

QVector<TcpSocketRow> WindowsSnapshotSource::readTcpTable() {
    const std::vector<iphelper::TcpRow> rows = iphelper::readTcpTable();
    QVector<TcpSocketRow> result;
    result.reserve(static_cast<qsizetype>(rows.size()));
    for (const iphelper::TcpRow &row : rows)
        result.append({row.state, row.localAddress, row.localPort, row.remoteAddress,
                       row.remotePort, row.pid});
    return result;
}

QVector<UdpSocketRow> WindowsSnapshotSource::readUdpTable() {
    const std::vector<iphelper::UdpRow> rows = iphelper::readUdpTable();
    QVector<UdpSocketRow> result;
    result.reserve(static_cast<qsizetype>(rows.size()));
    for (const iphelper::UdpRow &row : rows)
        result.append({row.localAddress, row.localPort, row.pid});
    return result;
}

QString WindowsSnapshotSource::queryProcessImagePath(quint32 pid) {
    return QString::fromStdWString(iphelper::queryProcessImagePath(pid));
}

QString WindowsSnapshotSource::findProcessExeName(quint32 pid) {
    return QString::fromStdWString(iphelper::findProcessExeName(pid));
}
