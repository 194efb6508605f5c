#include "monitor/sock_diag_linux.h"

#include "monitor/fs_io_linux.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

bool readSockDiagTable(int protocol, QVector<ProcSocketLine> &lines) {
    lines.clear();
    const UniqueFd sock(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!sock.valid())
        return false;

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = static_cast<quint8>(protocol);
    message.request.idiag_states = ~0U; // every state, as the proc table lists them

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(sock.get(), &message, sizeof message, 0,
                        reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof message))
        return false;

    std::vector<char> buffer(64 * 1024);
    for (;;) {
        iovec part{buffer.data(), buffer.size()};
        msghdr reply{};
        reply.msg_iov = &part;
        reply.msg_iovlen = 1;
        const ssize_t got = ::recvmsg(sock.get(), &reply, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A reply cut short would lose sockets without saying so.
        if (got == 0 || (reply.msg_flags & MSG_TRUNC) != 0)
            return false;
        int remaining = static_cast<int>(got);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer.data());
             NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != message.header.nlmsg_seq)
                continue;
            if (header->nlmsg_type == NLMSG_DONE) {
                dropRepeatedSockets(lines);
                return true;
            }
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto *diag = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            if (diag->idiag_family != AF_INET)
                continue;
            // The diagnostics hold addresses and ports in network byte order,
            // just as the rows of the proc table are read.
            ProcSocketLine line;
            line.localAddress = diag->id.idiag_src[0];
            line.localPort = diag->id.idiag_sport;
            line.remoteAddress = diag->id.idiag_dst[0];
            line.remotePort = diag->id.idiag_dport;
            line.kernelState = diag->idiag_state;
            line.inode = diag->idiag_inode;
            lines.append(line);
        }
    }
}
