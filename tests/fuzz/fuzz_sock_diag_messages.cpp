// Any bytes as one datagram of a socket-diagnostics dump reply and as one of
// TCP destroy notifications.

#include "fuzz_check.h"
#include "monitor/sock_diag_messages_linux.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>

#include <cstdint>

namespace {

void checkRows(const QVector<ProcSocketLine> &rows, size_t size) {
    // Each row needs a whole message header and socket record of its own.
    FUZZ_CHECK(size_t(rows.size()) <= size / (NLMSG_HDRLEN + sizeof(inet_diag_msg)));
    for (const ProcSocketLine &row : rows) {
        FUZZ_CHECK(row.localPort <= 0xFFFF && row.remotePort <= 0xFFFF);
        FUZZ_CHECK(row.kernelState <= 0xFF);
        FUZZ_CHECK(row.hasByteCounts || (row.bytesReceived == 0 && row.bytesAcked == 0));
        FUZZ_CHECK(!row.ipv6 || (row.localAddress == 0 && row.remoteAddress == 0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QVector<ProcSocketLine> rows;
    const DiagReplyPart part = parseSockDiagReply(data, size, 7, rows);
    FUZZ_CHECK(part == DiagReplyPart::More || part == DiagReplyPart::Done ||
               part == DiagReplyPart::Failed);
    checkRows(rows, size);

    QVector<ProcSocketLine> closed;
    parseTcpDestroyNotifications(data, size, closed);
    checkRows(closed, size);
    return 0;
}
