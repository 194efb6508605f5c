#pragma once

// The kernel's socket tables through its socket-diagnostics netlink interface:
// the same sockets as proc/net/tcp and proc/net/udp, without the kernel
// formatting every row as text and the reader parsing it back.

#include "monitor/procfs_parsers_linux.h"

#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Every IPv4 and IPv6 socket of `protocol` (IPPROTO_TCP or IPPROTO_UDP) in
// any state, as the rows the proc tables would show, in the kernel's dump
// order; TCP rows carry their cookie and, with `counters`, their payload
// counters (the kernel then adds a tcp_info to each record). False
// when the interface is not available or the dump fails part way; the caller
// then reads the proc table instead.
bool readSockDiagTable(int protocol, QVector<ProcSocketLine> &lines, bool counters = true);

// The same, through one netlink socket and one reply buffer kept for every
// table read, and with the reply taken many datagrams at a time.
class SockDiagReader {
public:
    SockDiagReader();
    ~SockDiagReader();
    SockDiagReader(const SockDiagReader &) = delete;
    SockDiagReader &operator=(const SockDiagReader &) = delete;

    // As readSockDiagTable.
    bool readTable(int protocol, QVector<ProcSocketLine> &lines, bool counters = true);

private:
    bool readFromSocket(int protocol, QVector<ProcSocketLine> &lines, bool counters);

    int m_socket = -1;
    std::vector<char> m_buffer;
};

// The final counters of every TCP socket (IPv4 and IPv6) that closes, from
// the kernel's destroy notifications, which any user may receive. A thread
// of its own drains them as they come: the kernel drops notifications once
// its small buffer for them is full.
class TcpCloseListener {
public:
    TcpCloseListener();
    ~TcpCloseListener();
    TcpCloseListener(const TcpCloseListener &) = delete;
    TcpCloseListener &operator=(const TcpCloseListener &) = delete;

    // False when the notifications could not be joined.
    bool available() const { return m_thread.joinable(); }

    struct Closed {
        QVector<ProcSocketLine> sockets;
        // Some notifications since the last take were lost: the kernel's
        // buffer overflowed, a datagram was malformed, or more sockets closed
        // than are kept between two takes.
        bool incomplete = false;
    };
    // What closed since the previous take, in the order it was reported.
    Closed take();

    // Closing sockets kept between two takes at most.
    static constexpr int maxKept = 200000;

private:
    void run();

    int m_socket = -1;
    int m_wake = -1; // eventfd that ends the thread
    std::mutex m_lock;
    Closed m_pending;
    std::thread m_thread;
};
