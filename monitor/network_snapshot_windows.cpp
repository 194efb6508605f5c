// The Win32 reads live in the Qt-free ip_helper_windows part; this source only
// turns its records into the program's own. The two socket tables are read
// with separate calls that share nothing.
#include "monitor/network_snapshot_windows.h"

#include "monitor/ip_helper_windows.h"

// The caller owns the source and reaches it through the base interface.
std::unique_ptr<NetworkSnapshotSource> makeLiveSnapshotSource() {
    return std::make_unique<WindowsSnapshotSource>();
}

namespace {

// Loopback, PPP, mobile broadband and tunnel types settle the kind by themselves. For the other
// types the hardware flag has a say: an Ethernet type with hardware false becomes Virtual, and a
// type not listed becomes Other with hardware and Virtual without.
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

// The totals are copied from the reading, not summed from the rows below, so they need not equal
// the sum of the listed interfaces. The rest is filled in even when ok is false.
InterfaceTotals WindowsSnapshotSource::readInterfaceTotals() {
    const iphelper::InterfaceReading reading = iphelper::readInterfaceTotals();
    InterfaceTotals totals;
    totals.ok = reading.ok;
    totals.rxBytes = reading.inOctets;
    totals.txBytes = reading.outOctets;
    totals.interfaces.reserve(static_cast<qsizetype>(reading.interfaces.size()));
    for (const iphelper::InterfaceCount &row : reading.interfaces) {
        InterfaceCounters counters;
        // The LUID in decimal is the key, since a user can rename the alias: luid 1234 gives
        // "1234" whatever the name is.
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

// IPv4 rows first, then IPv6 ones.
QVector<TcpSocketRow> WindowsSnapshotSource::readTcpTable() {
    QVector<TcpSocketRow> result;
    // Both tables are read, IPv4 first, before any row is converted; the braced list keeps the two
    // vectors alive for the whole loop.
    for (const std::vector<iphelper::TcpRow> &rows :
         {iphelper::readTcpTable(), iphelper::readTcp6Table()}) {
        for (const iphelper::TcpRow &row : rows) {
            // Filled by position, so the values must follow the field order of TcpSocketRow;
            // swapping two of the same type would still compile. Addresses and ports pass through
            // without byte-order conversion.
            TcpSocketRow converted{row.state,         row.localAddress, row.localPort,
                                   row.remoteAddress, row.remotePort,   row.pid};
            converted.ipv6 = row.ipv6;
            converted.localAddress6 = row.localAddress6;
            converted.remoteAddress6 = row.remoteAddress6;
            result.append(converted);
        }
    }
    return result;
}

// IPv4 rows come before IPv6 ones here too. A row has no state or remote end, only the local
// endpoint and the pid.
QVector<UdpSocketRow> WindowsSnapshotSource::readUdpTable() {
    QVector<UdpSocketRow> result;
    for (const std::vector<iphelper::UdpRow> &rows :
         {iphelper::readUdpTable(), iphelper::readUdp6Table()}) {
        for (const iphelper::UdpRow &row : rows) {
            UdpSocketRow converted{row.localAddress, row.localPort, row.pid};
            converted.ipv6 = row.ipv6;
            converted.localAddress6 = row.localAddress6;
            result.append(converted);
        }
    }
    return result;
}

// An empty string from the helper stays an empty QString.
QString WindowsSnapshotSource::queryProcessImagePath(quint32 pid) {
    return QString::fromStdWString(iphelper::queryProcessImagePath(pid));
}

QString WindowsSnapshotSource::findProcessExeName(quint32 pid) {
    return QString::fromStdWString(iphelper::findProcessExeName(pid));
}

// Per-connection counters on Windows (SetPerTcpConnectionEStats) need an
// elevated process; the monitor runs as an ordinary user and so has none.
ClosedTcpSockets WindowsSnapshotSource::takeClosedTcpSockets() {
    return {};
}
