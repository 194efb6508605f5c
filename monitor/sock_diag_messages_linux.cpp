#include "monitor/sock_diag_messages_linux.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace {

template <typename T> T readAt(const unsigned char *bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Where fields of tcp_info end; older kernels send a shorter one.
constexpr std::size_t countersEnd =
    offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received);
constexpr std::size_t sentEnd =
    offsetof(tcp_info, tcpi_bytes_retrans) + sizeof(tcp_info::tcpi_bytes_retrans);

// The kernel's TCP states in which the peer's FIN has arrived.
bool finReceived(quint32 kernelState) {
    switch (kernelState) {
    case 8:  // close wait
    case 9:  // last ack
    case 11: // closing
    case 6:  // time wait
        return true;
    default:
        return false;
    }
}

// Payload counters from a tcp_info of `length` bytes. The kernel counts
// sequence numbers: what the peer acknowledged includes our SYN (when we
// opened the connection) and our FIN, what we received includes the peer's
// FIN; the payload is what remains without them.
void readCounters(const unsigned char *info, std::size_t length, bool closing,
                  ProcSocketLine &line) {
    line.hasByteCounts = true;
    line.bytesAcked = readAt<quint64>(info + offsetof(tcp_info, tcpi_bytes_acked));
    line.bytesReceived = readAt<quint64>(info + offsetof(tcp_info, tcpi_bytes_received));
    // Payload sent less what was sent again is the payload that went out at
    // least once; acknowledged payload is never more than that, nor more
    // than what was acknowledged.
    if (length >= sentEnd) {
        const quint64 sent = readAt<quint64>(info + offsetof(tcp_info, tcpi_bytes_sent));
        const quint64 again = readAt<quint64>(info + offsetof(tcp_info, tcpi_bytes_retrans));
        line.bytesAcked = std::min(line.bytesAcked, sent > again ? sent - again : 0);
    }
    // A socket that is closing took the peer's FIN, unless it was reset.
    if ((closing || finReceived(line.kernelState)) && line.bytesReceived > 0)
        --line.bytesReceived;
}

// One socket record (inet_diag_msg and its attributes); false for a record
// too short or of a family other than IPv4 and IPv6.
bool parseSocketRecord(const unsigned char *payload, std::size_t size, bool closing,
                       ProcSocketLine &line) {
    if (size < sizeof(inet_diag_msg))
        return false;
    const auto diag = readAt<inet_diag_msg>(payload);
    if (diag.idiag_family != AF_INET && diag.idiag_family != AF_INET6)
        return false;
    line = ProcSocketLine{};
    line.ipv6 = diag.idiag_family == AF_INET6;
    // Addresses and ports are in network byte order, as the proc rows are read.
    if (line.ipv6) {
        std::memcpy(line.localAddress6.data(), diag.id.idiag_src, 16);
        std::memcpy(line.remoteAddress6.data(), diag.id.idiag_dst, 16);
    } else {
        line.localAddress = diag.id.idiag_src[0];
        line.remoteAddress = diag.id.idiag_dst[0];
    }
    line.localPort = diag.id.idiag_sport;
    line.remotePort = diag.id.idiag_dport;
    line.kernelState = diag.idiag_state;
    line.inode = diag.idiag_inode;
    line.cookie = quint64(diag.id.idiag_cookie[0]) | (quint64(diag.id.idiag_cookie[1]) << 32);

    std::size_t offset = NLMSG_ALIGN(sizeof(inet_diag_msg));
    while (offset < size && size - offset >= sizeof(rtattr)) {
        const auto attribute = readAt<rtattr>(payload + offset);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > size - offset)
            break;
        const std::size_t length = attribute.rta_len - RTA_LENGTH(0);
        if (attribute.rta_type == INET_DIAG_INFO && length >= countersEnd)
            readCounters(payload + offset + RTA_LENGTH(0), length, closing, line);
        offset += RTA_ALIGN(attribute.rta_len);
    }
    return true;
}

// Calls `visit(header, payload, payloadSize)` for each whole message of a
// datagram until it returns false. False when a message claims more bytes
// than the datagram has left.
template <typename Visit> bool forEachMessage(const void *data, std::size_t size, Visit &&visit) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::size_t offset = 0;
    while (size - offset >= sizeof(nlmsghdr)) {
        const auto header = readAt<nlmsghdr>(bytes + offset);
        if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > size - offset)
            return false;
        if (!visit(header, bytes + offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN))
            return true;
        const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step >= size - offset)
            break;
        offset += step;
    }
    return true;
}

} // namespace

DiagReplyPart parseSockDiagReply(const void *data, std::size_t size, quint32 sequence,
                                 QVector<ProcSocketLine> &lines) {
    DiagReplyPart part = DiagReplyPart::More;
    const bool whole = forEachMessage(
        data, size, [&](const nlmsghdr &header, const unsigned char *payload, std::size_t length) {
            if (header.nlmsg_seq != sequence)
                return true;
            if (header.nlmsg_type == NLMSG_DONE) {
                part = DiagReplyPart::Done;
                return false;
            }
            if (header.nlmsg_type == NLMSG_ERROR) {
                part = DiagReplyPart::Failed;
                return false;
            }
            // Records answer a request by family or the older TCP request.
            ProcSocketLine line;
            if ((header.nlmsg_type == SOCK_DIAG_BY_FAMILY ||
                 header.nlmsg_type == TCPDIAG_GETSOCK) &&
                parseSocketRecord(payload, length, false, line))
                lines.append(line);
            return true;
        });
    return whole ? part : DiagReplyPart::Failed;
}

bool parseTcpDestroyNotifications(const void *data, std::size_t size,
                                  QVector<ProcSocketLine> &closed) {
    return forEachMessage(
        data, size, [&](const nlmsghdr &header, const unsigned char *payload, std::size_t length) {
            ProcSocketLine line;
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                parseSocketRecord(payload, length, true, line))
                closed.append(line);
            return true;
        });
}
