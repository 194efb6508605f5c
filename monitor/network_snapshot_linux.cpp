// The snapshot operations on Linux: interface counters from sysfs, socket
// tables and their owners from procfs, all read below a settable root.

#include "monitor/network_snapshot_linux.h"
#include "monitor/network_snapshot.h"

#include "monitor/fs_io_linux.h"
#include "monitor/procfs_parsers_linux.h"
#include "monitor/socket_owners_linux.h"

#include <QFile>

#include <algorithm>
#include <string>

namespace {

QString g_root = QStringLiteral("/");
// The root as a file-system path without its trailing slash ("" for "/"), so
// that "<prefix>/proc/..." names a file below it.
std::string g_rootPrefix;

// Larger than any real table; a file beyond it is not what it claims to be.
constexpr std::size_t maxTableBytes = std::size_t(256) << 20;
constexpr std::size_t maxValueBytes = 4096;
// The kernel returns at most one page for a link target.
constexpr std::size_t maxLinkBytes = 4096;

constexpr quint64 arphrdLoopback = 772;
constexpr quint64 iffUp = 0x1;
constexpr quint64 iffRunning = 0x40;

std::string rootPath(const std::string &relative) {
    return g_rootPrefix + '/' + relative;
}

bool readValue(int dirFd, const char *path, std::string &text) {
    return readFileAt(dirFd, path, text, maxValueBytes);
}

// One interface folder below sys/class/net; false when it is not counted.
bool readInterface(int netFd, const char *name, InterfaceCounters &counters) {
    const UniqueFd dev = openDirAt(netFd, name);
    if (!dev.valid())
        return false;
    std::string text;
    quint64 type = 0;
    if (!readValue(dev.get(), "type", text) || !parseSysfsDecimal(text, type) ||
        type == arphrdLoopback)
        return false;
    if (!readValue(dev.get(), "operstate", text))
        return false;
    const std::string_view state = sysfsWord(text);
    if (state != "up") {
        // Tunnels (tun, WireGuard and the like) report no state at all; for
        // them the flags tell whether they carry traffic.
        quint64 flags = 0;
        if (state != "unknown" || !readValue(dev.get(), "flags", text) ||
            !parseSysfsHex(text, flags) || (flags & (iffUp | iffRunning)) != (iffUp | iffRunning))
            return false;
    }
    if (!readValue(dev.get(), "statistics/rx_bytes", text) ||
        !parseSysfsDecimal(text, counters.rxBytes) ||
        !readValue(dev.get(), "statistics/tx_bytes", text) ||
        !parseSysfsDecimal(text, counters.txBytes))
        return false;
    counters.key = QFile::decodeName(name);
    return true;
}

// Rows of proc/net/<name> with the owner of each socket found.
template <typename Row, typename Fill> QVector<Row> readSocketTable(const char *name, Fill fill) {
    const UniqueFd proc = openDirAt(AT_FDCWD, rootPath("proc").c_str());
    if (!proc.valid())
        return {};
    std::string text;
    if (!readFileAt(proc.get(), (std::string("net/") + name).c_str(), text, maxTableBytes))
        return {};
    const QVector<ProcSocketLine> lines = parseSocketTable(text);

    std::vector<quint64> inodes;
    inodes.reserve(static_cast<std::size_t>(lines.size()));
    for (const ProcSocketLine &line : lines)
        if (line.inode != 0)
            inodes.push_back(line.inode);
    std::sort(inodes.begin(), inodes.end());
    inodes.erase(std::unique(inodes.begin(), inodes.end()), inodes.end());
    const std::vector<quint32> owners = findSocketOwners(proc.get(), inodes);

    QVector<Row> rows;
    rows.reserve(lines.size());
    for (const ProcSocketLine &line : lines) {
        quint32 pid = 0;
        if (line.inode != 0) {
            const auto found = std::lower_bound(inodes.begin(), inodes.end(), line.inode);
            pid = owners[static_cast<std::size_t>(found - inodes.begin())];
        }
        Row row;
        fill(row, line);
        row.pid = pid;
        rows.append(row);
    }
    return rows;
}

std::string processPath(quint32 pid, const char *file) {
    return rootPath("proc/" + std::to_string(pid) + '/' + file);
}

} // namespace

void setSnapshotRoot(const QString &root) {
    g_root = root;
    g_rootPrefix = QFile::encodeName(root).toStdString();
    while (!g_rootPrefix.empty() && g_rootPrefix.back() == '/')
        g_rootPrefix.pop_back();
}

QString snapshotRoot() {
    return g_root;
}

InterfaceTotals readInterfaceTotals() {
    InterfaceTotals totals;
    const UniqueFd net = openDirAt(AT_FDCWD, rootPath("sys/class/net").c_str());
    if (!net.valid())
        return totals;
    std::vector<std::string> names;
    DirLister lister(8 * 1024);
    if (!lister.list(net.get(), [&](std::string_view name, unsigned char) {
            names.emplace_back(name);
            return true;
        }))
        return totals;
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        InterfaceCounters counters;
        if (!readInterface(net.get(), name.c_str(), counters))
            continue;
        totals.rxBytes += counters.rxBytes;
        totals.txBytes += counters.txBytes;
        totals.interfaces.append(std::move(counters));
    }
    totals.ok = true;
    return totals;
}

QVector<TcpSocketRow> readTcpTable() {
    return readSocketTable<TcpSocketRow>("tcp", [](TcpSocketRow &row, const ProcSocketLine &line) {
        row.state = tcpStateFromKernel(line.kernelState);
        row.localAddress = line.localAddress;
        row.localPort = line.localPort;
        row.remoteAddress = line.remoteAddress;
        row.remotePort = line.remotePort;
    });
}

QVector<UdpSocketRow> readUdpTable() {
    return readSocketTable<UdpSocketRow>("udp", [](UdpSocketRow &row, const ProcSocketLine &line) {
        row.localAddress = line.localAddress;
        row.localPort = line.localPort;
    });
}

QString queryProcessImagePath(quint32 pid) {
    std::string target;
    if (pid == 0 || !readLinkAt(AT_FDCWD, processPath(pid, "exe").c_str(), target, maxLinkBytes))
        return {};
    return parseExeLinkText(target);
}

QString findProcessExeName(quint32 pid) {
    std::string text;
    if (pid == 0 || !readFileAt(AT_FDCWD, processPath(pid, "comm").c_str(), text, maxValueBytes))
        return {};
    return parseCommText(text);
}
