#pragma once

// Pure parsers of the texts that procfs and sysfs hand out. They take any
// bytes at all (a truncated file, a changed kernel format, garbage) and either
// return a value or report that there is none; they never read past the text
// they are given.

#include "monitor/network_snapshot.h"

#include <QString>
#include <QVector>

#include <string_view>

// One socket of the kernel's tables: a row of proc/net/tcp, tcp6, udp or udp6,
// or a record of the socket diagnostics. Addresses are in network byte order
// (the kernel prints the in-memory value of the address in hex), in
// localAddress/remoteAddress for IPv4 and in the *6 arrays for IPv6; ports
// are converted to network byte order and held in the low 16 bits.
struct ProcSocketLine {
    bool ipv6 = false;
    quint32 localAddress = 0;
    quint32 localPort = 0;
    quint32 remoteAddress = 0;
    quint32 remotePort = 0;
    Ipv6Bytes localAddress6{};
    Ipv6Bytes remoteAddress6{};
    quint32 kernelState = 0; // the kernel's own TCP state number
    quint64 inode = 0;       // 0 when no socket inode is attached (time-wait, request)
    // Only the socket diagnostics give these: the socket's cookie (unique
    // while the system runs) and, for TCP, its payload counters.
    quint64 cookie = 0;
    bool hasByteCounts = false;
    quint64 bytesReceived = 0; // payload received
    quint64 bytesAcked = 0;    // payload sent and acknowledged by the peer
};

// One line of an IPv4 or IPv6 table, without or with its newline. False for the header,
// a truncated or otherwise malformed line.
bool parseSocketLine(std::string_view line, ProcSocketLine &out);

// Every well-formed, newline-terminated row of a whole table, in table order,
// repeated sockets dropped.
QVector<ProcSocketLine> parseSocketTable(std::string_view text);

// A socket (non-zero inode) that shows up twice, as it can when the table
// changes while it is read (the proc file between two reads, the netlink dump
// between two batches), is kept once, where it first appeared. Rows without
// an inode (time-wait, requests) are all kept.
void dropRepeatedSockets(QVector<ProcSocketLine> &lines);

// The kernel's TCP state number to the monitor's TcpState; 0 when unknown.
quint32 tcpStateFromKernel(quint32 kernelState);

// Target of a proc/<pid>/fd link: the inode of "socket:[<inode>]". False for
// any other target (files, pipes, anon inodes) and for malformed text.
bool parseSocketLink(std::string_view link, quint64 &inode);

// A proc entry name that is a process id ("1234"); false for "self", "net" etc.
bool parsePidName(std::string_view name, quint32 &pid);

// proc/<pid>/comm: the process name without its trailing newline, decoded
// losslessly (app/lossless_names.h): bytes that are not UTF-8 stay distinct.
QString parseCommText(std::string_view text);

// Target of proc/<pid>/exe, decoded losslessly, without the " (deleted)"
// the kernel appends once the executable file has been removed or replaced.
QString parseExeLinkText(std::string_view text);

// A sysfs value of one line: decimal ("772\n", "123456789\n") or hexadecimal
// with or without "0x" ("0x1003\n"). False when it is empty, malformed or
// does not fit in 64 bits.
bool parseSysfsDecimal(std::string_view text, quint64 &value);
bool parseSysfsHex(std::string_view text, quint64 &value);

// A sysfs word ("up\n") without its trailing newline.
std::string_view sysfsWord(std::string_view text);

// proc/net/sockstat ("TCP: inuse 5 orphan 0 tw 2 alloc 7 mem 1", "UDP: inuse
// 3 mem 2") and proc/net/sockstat6 ("TCP6: inuse 1", "UDP6: inuse 0"): the
// counts the monitor compares, not the memory figures, which move with
// traffic. False when a count is missing or malformed; `out` is then
// marked not available.
bool parseSockstat(std::string_view sockstat, std::string_view sockstat6, SocketCounts &out);
