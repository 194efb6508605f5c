// Any bytes as a line and as a whole proc/net/tcp or proc/net/udp table.

#include "fuzz_check.h"
#include "monitor/procfs_parsers_linux.h"

#include <cstdint>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    ProcSocketLine line;
    if (parseSocketLine(text, line)) {
        FUZZ_CHECK(line.localPort <= 0xFFFF && line.remotePort <= 0xFFFF);
        FUZZ_CHECK(line.kernelState <= 0xFF);
    }

    const QVector<ProcSocketLine> rows = parseSocketTable(text);
    // Only rows that end in a newline count, and a socket is listed once.
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    FUZZ_CHECK(size_t(rows.size()) <= lines);
    std::unordered_set<quint64> inodes;
    for (const ProcSocketLine &row : rows) {
        FUZZ_CHECK(row.localPort <= 0xFFFF && row.remotePort <= 0xFFFF);
        FUZZ_CHECK(row.inode == 0 || inodes.insert(row.inode).second);
        FUZZ_CHECK(tcpStateFromKernel(row.kernelState) <= 12);
    }
    return 0;
}
