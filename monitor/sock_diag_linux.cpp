#include "monitor/sock_diag_linux.h"

#include "monitor/fs_io_linux.h"
#include "monitor/sock_diag_messages_linux.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// How a reply is received: many datagrams per call. The kernel fills the
// next datagram of a dump while the previous one is taken, so one call takes
// a whole batch (about 32 KiB each) without waiting.
constexpr unsigned replyParts = 16;
constexpr std::size_t replyPartBytes = 64 * 1024;

// Sends one dump request (a netlink header followed by its body) and
// appends the sockets of the reply to `lines`.
template <typename Request>
bool dump(int sock, std::vector<char> &buffer, quint16 type, quint32 sequence,
          const Request &request, QVector<ProcSocketLine> &lines) {
    struct {
        nlmsghdr header;
        Request request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = type;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request = request;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(sock, &message, sizeof message, 0,
                        reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof message))
        return false;

    buffer.resize(replyParts * replyPartBytes);
    iovec parts[replyParts];
    mmsghdr replies[replyParts];
    for (;;) {
        for (unsigned i = 0; i < replyParts; ++i) {
            parts[i] = {buffer.data() + i * replyPartBytes, replyPartBytes};
            replies[i] = {};
            replies[i].msg_hdr.msg_iov = &parts[i];
            replies[i].msg_hdr.msg_iovlen = 1;
        }
        // Waits for the first datagram only, then takes what is there.
        const int got = ::recvmmsg(sock, replies, replyParts, MSG_WAITFORONE, nullptr);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return false;
        for (int i = 0; i < got; ++i) {
            const unsigned length = replies[i].msg_len;
            // A reply cut short would lose sockets without saying so.
            if (length == 0 || (replies[i].msg_hdr.msg_flags & MSG_TRUNC) != 0)
                return false;
            switch (parseSockDiagReply(parts[i].iov_base, length, sequence, lines)) {
            case DiagReplyPart::More:
                break;
            case DiagReplyPart::Done:
                return true;
            case DiagReplyPart::Failed:
                return false;
            }
        }
    }
}

// The TCP record then carries the connection's tcp_info and with it its
// payload counters; the kernel hands those out to any user.
quint8 extensions(int protocol, bool counters) {
    return protocol == IPPROTO_TCP && counters ? quint8(1U << (INET_DIAG_INFO - 1)) : 0;
}

// Every state the proc tables list. From Linux 6.8 on, the state after the
// last of them (TCP_BOUND_INACTIVE) asks for the sockets that are bound but
// neither listen nor connect, which proc never lists; asking for it makes
// the kernel walk its whole bind table besides (about a fifth of a dump's
// time here), so it is left out. Older kernels ignore the bit.
constexpr quint32 boundInactiveState = 13;
constexpr quint32 listedStates = ~0U & ~(1U << boundInactiveState);

// One family's sockets of `protocol`.
bool dumpFamily(int sock, std::vector<char> &buffer, quint8 family, int protocol, bool counters,
                QVector<ProcSocketLine> &lines) {
    inet_diag_req_v2 request{};
    request.sdiag_family = family;
    request.sdiag_protocol = static_cast<quint8>(protocol);
    request.idiag_states = listedStates;
    request.idiag_ext = extensions(protocol, counters);
    return dump(sock, buffer, SOCK_DIAG_BY_FAMILY, family, request, lines);
}

// Every TCP socket of both families with one walk over the kernel's tables
// (the older request form, which asks for no family), where a request by
// family walks all of them once for each family.
bool dumpTcpBothFamilies(int sock, std::vector<char> &buffer, bool counters,
                         QVector<ProcSocketLine> &lines) {
    inet_diag_req request{};
    request.idiag_states = listedStates;
    request.idiag_ext = extensions(IPPROTO_TCP, counters);
    return dump(sock, buffer, TCPDIAG_GETSOCK, 1, request, lines);
}

} // namespace

SockDiagReader::SockDiagReader() = default;

SockDiagReader::~SockDiagReader() {
    if (m_socket >= 0)
        ::close(m_socket);
}

bool SockDiagReader::readTable(int protocol, QVector<ProcSocketLine> &lines, bool counters) {
    lines.clear();
    if (m_socket < 0)
        m_socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_socket < 0)
        return false;
    if (readFromSocket(protocol, lines, counters))
        return true;
    // A dump that failed part way may leave datagrams behind: the next one
    // starts on a new socket.
    ::close(m_socket);
    m_socket = -1;
    return false;
}

bool SockDiagReader::readFromSocket(int protocol, QVector<ProcSocketLine> &lines, bool counters) {
    if (protocol == IPPROTO_TCP && dumpTcpBothFamilies(m_socket, m_buffer, counters, lines)) {
        dropRepeatedSockets(lines);
        return true;
    }
    lines.clear();
    // A kernel without IPv6 answers the IPv6 request with an error; its
    // IPv4 sockets are still all there is. The kernel has no request for
    // both families of UDP: one for no family in particular is refused
    // (ENOENT), and the older form that allows it covers TCP alone.
    if (!dumpFamily(m_socket, m_buffer, AF_INET, protocol, counters, lines))
        return false;
    QVector<ProcSocketLine> ipv6;
    if (dumpFamily(m_socket, m_buffer, AF_INET6, protocol, counters, ipv6))
        lines += ipv6;
    dropRepeatedSockets(lines);
    return true;
}

bool readSockDiagTable(int protocol, QVector<ProcSocketLine> &lines, bool counters) {
    SockDiagReader reader;
    return reader.readTable(protocol, lines, counters);
}

TcpCloseListener::TcpCloseListener() {
    UniqueFd sock(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG));
    if (!sock.valid())
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(sock.get(), reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0)
        return;
    for (int group : {SKNLGRP_INET_TCP_DESTROY, SKNLGRP_INET6_TCP_DESTROY})
        if (::setsockopt(sock.get(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) !=
            0)
            return;
    // A larger buffer rides out bursts; the system caps what it grants.
    const int bufferBytes = 4 << 20;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid())
        return;
    m_socket = sock.release();
    m_wake = wake.release();
    m_thread = std::thread([this] { run(); });
}

TcpCloseListener::~TcpCloseListener() {
    if (m_thread.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_wake >= 0)
        ::close(m_wake);
}

TcpCloseListener::Closed TcpCloseListener::take() {
    Closed taken;
    const std::lock_guard<std::mutex> guard(m_lock);
    std::swap(taken, m_pending);
    return taken;
}

void TcpCloseListener::run() {
    std::vector<char> buffer(64 * 1024);
    QVector<ProcSocketLine> batch;
    for (;;) {
        pollfd waits[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents != 0)
            return;
        // Everything that is waiting, then one hand-over.
        bool incomplete = false;
        batch.clear();
        for (;;) {
            const ssize_t got = ::recv(m_socket, buffer.data(), buffer.size(), MSG_TRUNC);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == ENOBUFS) {
                    incomplete = true; // the kernel dropped some
                    continue;
                }
                break; // EAGAIN: drained
            }
            if (static_cast<std::size_t>(got) > buffer.size() ||
                !parseTcpDestroyNotifications(buffer.data(), static_cast<std::size_t>(got), batch))
                incomplete = true;
        }
        const std::lock_guard<std::mutex> guard(m_lock);
        const int room = std::max(0, maxKept - int(m_pending.sockets.size()));
        if (batch.size() > room) {
            batch.resize(room);
            incomplete = true;
        }
        m_pending.sockets += batch;
        m_pending.incomplete = m_pending.incomplete || incomplete;
    }
}
