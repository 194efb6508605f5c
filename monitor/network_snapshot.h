#pragma once

// The one boundary between the monitor and the operating system. Every
// platform supplies these five operations in its own source file; nothing
// else in the program knows which one is built.

#include <QString>
#include <QVector>

#include <array>
#include <cstdint>

// Counters of one counted interface. `key` identifies the interface across
// readings (its name on Linux, its LUID on Windows).
struct InterfaceCounters {
    QString key;
    quint64 rxBytes = 0;
    quint64 txBytes = 0;
};

struct InterfaceTotals {
    quint64 rxBytes = 0; // sum over the counted interfaces
    quint64 txBytes = 0;
    // False when the interface table could not be read at all; the sums are
    // then zero and must not be taken as a new baseline.
    bool ok = false;
    QVector<InterfaceCounters> interfaces;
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

InterfaceTotals readInterfaceTotals();
QVector<TcpSocketRow> readTcpTable();
QVector<UdpSocketRow> readUdpTable();
QString queryProcessImagePath(quint32 pid);
QString findProcessExeName(quint32 pid);

// Both socket tables, exactly as readTcpTable() and readUdpTable() give them,
// read together so that a platform can share the work between them (on Linux
// the walk over the processes' descriptors). Either pointer may be null.
void readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp);

// The TCP sockets that closed since the previous call, with their final
// counters (no owner: a closing socket carries none). Optional: where the
// platform does not measure connections (`available` false) the monitor
// shows per-application traffic as not available rather than as zero.
struct ClosedTcpSockets {
    bool available = false;
    QVector<TcpSocketRow> sockets;
    // Some closing sockets may be missing (the platform dropped reports).
    bool incomplete = false;
};
ClosedTcpSockets takeClosedTcpSockets();
