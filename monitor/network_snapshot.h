#pragma once

// The one boundary between the monitor and the operating system. Every
// platform supplies a source of these operations in its own files; nothing
// else in the program knows which one is built.

#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <memory>

// What an interface is, as far as the system tells: the hardware that
// carries the metered traffic, or one of the relays on top of it.
enum class InterfaceKind : quint8 {
    Other,
    Loopback,
    Ethernet,
    WiFi,
    MobileBroadband,
    PointToPoint, // PPP: a dial-up or PPPoE session
    Bridge,
    Bond,
    Vlan,
    TunTap,
    WireGuard,
    Tunnel,  // IP-in-IP, GRE, SIT, VXLAN and the like
    Virtual, // veth, dummy, macvlan, ipvlan and others without hardware
    Capture, // a Wi-Fi card's monitor-mode view of the same frames
};

// Counters of one interface. `key` identifies the interface across readings
// (on Linux its name, on Windows its LUID); `name` is what the user sees (made
// displayable by displayText) and what a chosen set of counted interfaces
// names. On Linux both are the name's bytes decoded losslessly
// (app/lossless_names.h), so two names that are not UTF-8 stay two.
struct InterfaceCounters {
    QString key;
    quint64 rxBytes = 0;
    quint64 txBytes = 0;
    QString name;
    InterfaceKind kind = InterfaceKind::Other;
    // Up and carrying traffic; an interface that is not never counts.
    bool up = true;
    // Part of the set counted when the user has chosen none: hardware and
    // modem links, not the relays stacked on them.
    bool countedAutomatically = true;
};

struct InterfaceTotals {
    quint64 rxBytes = 0; // sum over the interfaces that are up and counted automatically
    quint64 txBytes = 0;
    // False when the interface table could not be read at all; the sums are
    // then zero and must not be taken as a new baseline.
    bool ok = false;
    QVector<InterfaceCounters> interfaces; // every interface that could be read
};

// TCP state numbers as the monitor uses them everywhere (1..12):
// closed, listen, SYN sent, SYN received, established, FIN wait 1, FIN wait 2,
// close wait, closing, last ACK, time wait, delete TCB.
enum TcpState : quint32 {
    TcpClosed = 1,
    TcpListen = 2,
    TcpSynSent = 3,
    TcpSynReceived = 4,
    TcpEstablished = 5,
    TcpFinWait1 = 6,
    TcpFinWait2 = 7,
    TcpCloseWait = 8,
    TcpClosing = 9,
    TcpLastAck = 10,
    TcpTimeWait = 11,
    TcpDeleteTcb = 12,
};

// An IPv6 address in network byte order.
using Ipv6Bytes = std::array<quint8, 16>;

// Addresses are in network byte order: IPv4 ones in the quint32 fields, IPv6
// ones (`ipv6` set) in the arrays. Ports are in network byte order in the low
// 16 bits.
struct TcpSocketRow {
    quint32 state = 0;
    quint32 localAddress = 0;
    quint32 localPort = 0;
    quint32 remoteAddress = 0;
    quint32 remotePort = 0;
    quint32 pid = 0; // 0 when no owner is known
    bool ipv6 = false;
    Ipv6Bytes localAddress6{};
    Ipv6Bytes remoteAddress6{};
    // Where the platform measures each connection: the socket's cookie
    // (unique while the system runs) and its payload counters since it opened.
    bool hasByteCounts = false;
    quint64 cookie = 0;
    quint64 bytesReceived = 0;
    quint64 bytesAcked = 0;
};

struct UdpSocketRow {
    quint32 localAddress = 0;
    quint32 localPort = 0;
    quint32 pid = 0;
    bool ipv6 = false;
    Ipv6Bytes localAddress6{};
};

// The TCP sockets that closed since the previous take, with their final
// counters (no owner: a closing socket carries none).
struct ClosedTcpSockets {
    // False where the platform does not measure connections: the monitor
    // then shows per-application traffic as not available rather than zero.
    bool available = false;
    QVector<TcpSocketRow> sockets;
    // Some closing sockets may be missing (the platform dropped reports).
    bool incomplete = false;
};

// The kernel's counts of the sockets of each kind (on Linux proc/net/sockstat
// and sockstat6). None of them moves with traffic alone: a socket opened,
// bound, listening, closed or passed into time-wait changes one of them.
struct SocketCounts {
    // False where the platform gives no such counts.
    bool available = false;
    quint64 tcpInUse = 0;
    quint64 tcpOrphan = 0;
    quint64 tcpTimeWait = 0;
    quint64 tcpAllocated = 0;
    quint64 udpInUse = 0;
    quint64 tcp6InUse = 0;
    quint64 udp6InUse = 0;

    bool operator==(const SocketCounts &o) const {
        return available == o.available && tcpInUse == o.tcpInUse && tcpOrphan == o.tcpOrphan &&
               tcpTimeWait == o.tcpTimeWait && tcpAllocated == o.tcpAllocated &&
               udpInUse == o.udpInUse && tcp6InUse == o.tcp6InUse && udp6InUse == o.udp6InUse;
    }
    bool operator!=(const SocketCounts &o) const { return !(*this == o); }
};

// Where the monitor reads the machine's network and process information: one
// object per source, one implementation per platform. The window owns one (the
// live system in the program, a generated tree in tests); a source may keep
// what it learnt at one reading for the next.
class NetworkSnapshotSource {
public:
    virtual ~NetworkSnapshotSource() = default;

    // The summed counters of the counted interfaces.
    virtual InterfaceTotals readInterfaceTotals() = 0;
    // Every IPv4 and IPv6 TCP / UDP socket with its owner where known; TCP
    // rows carry their cookie and payload counters where the platform
    // measures connections.
    virtual QVector<TcpSocketRow> readTcpTable() = 0;
    virtual QVector<UdpSocketRow> readUdpTable() = 0;
    // A process's executable path, and its executable name where the path
    // cannot be read; empty when neither is known.
    virtual QString queryProcessImagePath(quint32 pid) = 0;
    virtual QString findProcessExeName(quint32 pid) = 0;

    // Both socket tables, exactly as readTcpTable() and readUdpTable() give
    // them, read together so that a platform can share the work between them
    // (on Linux the walk over the processes' descriptors). Either pointer may
    // be null. By default the two tables are read one after the other.
    virtual void readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp);

    // Optional: whether the TCP rows last read carried the connections'
    // counters wherever the platform measures connections (false when the
    // table had to be read without them). True by default.
    virtual bool tcpCountersRead() const { return true; }

    // Optional: the TCP sockets that closed since the previous take. By
    // default the platform measures no connections and says so.
    virtual ClosedTcpSockets takeClosedTcpSockets() { return {}; }

    // Optional: the kernel's socket counts, far cheaper to read than the
    // tables. By default the platform gives none and says so.
    virtual SocketCounts readSocketCounts() { return {}; }

    // Optional: whether the tables read next are read at rest (no interface
    // counter moved since they were last read) or while traffic flows. A
    // platform may then make the fewest system calls at rest and spend the
    // least CPU time while busy; the tables are the same either way.
    virtual void setAtRest(bool atRest) { Q_UNUSED(atRest) }
};

// The source over the live system of the platform this program is built for.
std::unique_ptr<NetworkSnapshotSource> makeLiveSnapshotSource();

// The operations on the live system, through one source kept for the whole
// process: for tools and checks that have no window of their own.
InterfaceTotals readInterfaceTotals();
QVector<TcpSocketRow> readTcpTable();
QVector<UdpSocketRow> readUdpTable();
QString queryProcessImagePath(quint32 pid);
QString findProcessExeName(quint32 pid);
void readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp);
