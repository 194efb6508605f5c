#include "monitor/network_snapshot_linux.h"

#include "app/lossless_names.h"
#include "monitor/fs_io_linux.h"
#include "monitor/interface_kinds_linux.h"
#include "monitor/process_names_linux.h"
#include "monitor/procfs_parsers_linux.h"
#include "monitor/sock_diag_linux.h"
#include "monitor/socket_owners_linux.h"

#include <QFile>

#include <linux/magic.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Larger than any real table; a file beyond it is not what it claims to be.
constexpr std::size_t maxTableBytes = std::size_t(256) << 20;
constexpr std::size_t maxValueBytes = 4096;
// The kernel returns at most one page for a link target.
constexpr std::size_t maxLinkBytes = 4096;

bool readValue(int dirFd, const char *path, std::string &text) {
    return readValueAt(dirFd, path, text, maxValueBytes);
}

} // namespace

bool LinuxSnapshotSource::readInterface(int netFd, const char *name, LinuxInterface &interface,
                                        InterfaceFolders &seen) {
    const UniqueFd dev = openDirAt(netFd, name);
    if (!dev.valid())
        return false;
    // What the kernel fixed when it made the interface is read once for each
    // folder it made, known by its inode: sysfs never gives a new folder the
    // inode of one that is gone, as other file systems (a generated tree) do.
    struct stat st {};
    const bool identified = m_sysfs && ::fstat(dev.get(), &st) == 0;
    const auto known = m_interfaceFolders.find(name);
    if (identified && known != m_interfaceFolders.end() && known->second.inode == st.st_ino) {
        interface.facts = known->second.fixed;
    } else {
        readSysfsFixedFacts(dev.get(), interface.facts);
    }
    if (identified)
        seen[name] = {quint64(st.st_ino), interface.facts};
    readSysfsChangingFacts(dev.get(), interface.facts);
    std::string text;
    InterfaceCounters &counters = interface.counters;
    if (!readValue(dev.get(), "statistics/rx_bytes", text) ||
        !parseSysfsDecimal(text, counters.rxBytes) ||
        !readValue(dev.get(), "statistics/tx_bytes", text) ||
        !parseSysfsDecimal(text, counters.txBytes))
        return false;
    interface.rawName = name;
    // Interface names are bytes: two that are not UTF-8 must not become one
    // text, one key, one entry of the counted set.
    counters.key = nameFromBytes(std::string_view(name));
    counters.name = counters.key;
    counters.kind = linuxInterfaceKind(interface.facts);
    counters.up = linuxInterfaceUp(interface.facts);
    counters.countedAutomatically = linuxCountedAutomatically(interface.facts, counters.kind);
    return true;
}

namespace {

// The well-formed rows of proc/net/<name> and proc/net/<name>6; none of a
// file that cannot be read. On the live system the kernel hands the same
// tables over as records through its socket diagnostics, without formatting
// each row as text to be parsed back, and with each TCP connection's payload
// counters; the proc files are the fallback where that is not available.
QVector<ProcSocketLine> readSocketLines(SockDiagReader *live, int procFd, const char *name,
                                        int protocol, bool *dumped = nullptr) {
    QVector<ProcSocketLine> lines;
    const bool fromDump = live && live->readTable(protocol, lines);
    if (dumped)
        *dumped = fromDump;
    if (fromDump)
        return lines;
    std::string text;
    for (const std::string &file : {std::string("net/") + name, std::string("net/") + name + '6'})
        if (readFileAt(procFd, file.c_str(), text, maxTableBytes))
            lines += parseSocketTable(text);
    dropRepeatedSockets(lines);
    return lines;
}

// The owners of the sockets of up to two tables, found with one walk.
class SocketOwnerLookup {
public:
    template <typename FindOwners>
    SocketOwnerLookup(const QVector<ProcSocketLine> &first, const QVector<ProcSocketLine> &second,
                      FindOwners &&findOwners) {
        m_inodes.reserve(static_cast<std::size_t>(first.size() + second.size()));
        for (const QVector<ProcSocketLine> *lines : {&first, &second})
            for (const ProcSocketLine &line : *lines)
                if (line.inode != 0)
                    m_inodes.push_back(line.inode);
        std::sort(m_inodes.begin(), m_inodes.end());
        m_inodes.erase(std::unique(m_inodes.begin(), m_inodes.end()), m_inodes.end());
        m_owners = findOwners(m_inodes);
    }

    quint32 ownerOf(quint64 inode) const {
        const auto found = std::lower_bound(m_inodes.begin(), m_inodes.end(), inode);
        if (inode == 0 || found == m_inodes.end() || *found != inode)
            return 0;
        return m_owners[static_cast<std::size_t>(found - m_inodes.begin())];
    }

private:
    std::vector<quint64> m_inodes;
    std::vector<quint32> m_owners;
};

TcpSocketRow tcpRowOf(const ProcSocketLine &line) {
    TcpSocketRow row;
    row.state = tcpStateFromKernel(line.kernelState);
    row.ipv6 = line.ipv6;
    row.localAddress = line.localAddress;
    row.localAddress6 = line.localAddress6;
    row.localPort = line.localPort;
    row.remoteAddress = line.remoteAddress;
    row.remoteAddress6 = line.remoteAddress6;
    row.remotePort = line.remotePort;
    row.hasByteCounts = line.hasByteCounts;
    row.cookie = line.cookie;
    row.bytesReceived = line.bytesReceived;
    row.bytesAcked = line.bytesAcked;
    return row;
}

std::string processFile(quint32 pid, const char *file) {
    return "proc/" + std::to_string(pid) + '/' + file;
}

} // namespace

std::unique_ptr<NetworkSnapshotSource> makeLiveSnapshotSource() {
    return std::make_unique<LinuxSnapshotSource>();
}

LinuxSnapshotSource::LinuxSnapshotSource(const QString &root, OwnerWalk walk)
    : m_root(root), m_prefix(QFile::encodeName(root).toStdString()), m_walk(walk),
      m_owners(walk == OwnerWalk::Remembered ? SocketOwnerCache::Counting::Listing
                                             : SocketOwnerCache::Counting::FolderSize) {
    while (!m_prefix.empty() && m_prefix.back() == '/')
        m_prefix.pop_back();
}

std::string LinuxSnapshotSource::path(const std::string &relative) const {
    return m_prefix + '/' + relative;
}

std::vector<quint32> LinuxSnapshotSource::findOwners(int procFd,
                                                     const std::vector<quint64> &inodes) {
    if (m_walk == OwnerWalk::Fresh)
        return findSocketOwners(procFd, inodes);
    return m_owners.find(procFd, inodes);
}

InterfaceTotals LinuxSnapshotSource::readInterfaceTotals() {
    InterfaceTotals totals;
    const UniqueFd net = openDirAt(AT_FDCWD, path("sys/class/net").c_str());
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
    if (m_sysfs < 0) {
        struct statfs fs {};
        m_sysfs = ::fstatfs(net.get(), &fs) == 0 && fs.f_type == SYSFS_MAGIC ? 1 : 0;
    }
    QVector<LinuxInterface> interfaces;
    interfaces.reserve(static_cast<qsizetype>(names.size()));
    InterfaceFolders seen;
    for (const std::string &name : names) {
        LinuxInterface interface;
        if (readInterface(net.get(), name.c_str(), interface, seen))
            interfaces.append(std::move(interface));
    }
    m_interfaceFolders = std::move(seen);
    std::string pppoe;
    if (readFileAt(AT_FDCWD, path("proc/net/pppoe").c_str(), pppoe, maxValueBytes * 64))
        excludePppoeCarriers(interfaces, parsePppoeDevices(pppoe));
    totals.interfaces.reserve(interfaces.size());
    for (LinuxInterface &interface : interfaces) {
        const InterfaceCounters &counters = interface.counters;
        if (counters.up && counters.countedAutomatically) {
            totals.rxBytes += counters.rxBytes;
            totals.txBytes += counters.txBytes;
        }
        totals.interfaces.append(std::move(interface.counters));
    }
    totals.ok = true;
    return totals;
}

void LinuxSnapshotSource::readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp) {
    if (tcp) {
        tcp->clear();
        m_tcpCountersRead = false;
    }
    if (udp)
        udp->clear();
    const UniqueFd proc = openDirAt(AT_FDCWD, path("proc").c_str());
    if (!proc.valid())
        return;
    // Netlink describes the kernel's own tables, never those of a tree.
    SockDiagReader *const live = m_prefix.empty() ? &m_sockDiag : nullptr;
    // Only the kernel's dump carries the connections' counters.
    const QVector<ProcSocketLine> tcpLines =
        tcp ? readSocketLines(live, proc.get(), "tcp", IPPROTO_TCP, &m_tcpCountersRead)
            : QVector<ProcSocketLine>();
    const QVector<ProcSocketLine> udpLines =
        udp ? readSocketLines(live, proc.get(), "udp", IPPROTO_UDP) : QVector<ProcSocketLine>();
    const SocketOwnerLookup owners(tcpLines, udpLines, [&](const std::vector<quint64> &inodes) {
        return findOwners(proc.get(), inodes);
    });
    if (tcp) {
        tcp->reserve(tcpLines.size());
        for (const ProcSocketLine &line : tcpLines) {
            TcpSocketRow row = tcpRowOf(line);
            row.pid = owners.ownerOf(line.inode);
            tcp->append(row);
        }
    }
    if (udp) {
        udp->reserve(udpLines.size());
        for (const ProcSocketLine &line : udpLines) {
            UdpSocketRow row;
            row.ipv6 = line.ipv6;
            row.localAddress = line.localAddress;
            row.localAddress6 = line.localAddress6;
            row.localPort = line.localPort;
            row.pid = owners.ownerOf(line.inode);
            udp->append(row);
        }
    }
}

QVector<TcpSocketRow> LinuxSnapshotSource::readTcpTable() {
    QVector<TcpSocketRow> rows;
    readSocketTables(&rows, nullptr);
    return rows;
}

QVector<UdpSocketRow> LinuxSnapshotSource::readUdpTable() {
    QVector<UdpSocketRow> rows;
    readSocketTables(nullptr, &rows);
    return rows;
}

ProcessNameCache &LinuxSnapshotSource::processNames() {
    // Forgotten at each complete read of the owners, so that an exec, which
    // keeps the identity of a process, is seen within that interval.
    if (m_owners.completeReads() != m_namesAtRead) {
        m_names.clear();
        m_namesAtRead = m_owners.completeReads();
    }
    return m_names;
}

QString LinuxSnapshotSource::queryProcessImagePath(quint32 pid) {
    if (pid == 0)
        return {};
    return processNames().path(pid, m_owners.processIdentity(pid), [&](QString &text) {
        std::string target;
        if (!readLinkAt(AT_FDCWD, path(processFile(pid, "exe")).c_str(), target, maxLinkBytes))
            return false;
        text = parseExeLinkText(target);
        return true;
    });
}

QString LinuxSnapshotSource::findProcessExeName(quint32 pid) {
    if (pid == 0)
        return {};
    return processNames().name(pid, m_owners.processIdentity(pid), [&](QString &text) {
        std::string value;
        if (!readFileAt(AT_FDCWD, path(processFile(pid, "comm")).c_str(), value, maxValueBytes))
            return false;
        text = parseCommText(value);
        return true;
    });
}

SocketCounts LinuxSnapshotSource::readSocketCounts() {
    // Those of this process's network namespace, the one the tables are
    // dumped from.
    std::string sockstat, sockstat6;
    SocketCounts counts;
    if (readFileAt(AT_FDCWD, path("proc/net/sockstat").c_str(), sockstat, maxValueBytes) &&
        readFileAt(AT_FDCWD, path("proc/net/sockstat6").c_str(), sockstat6, maxValueBytes))
        parseSockstat(sockstat, sockstat6, counts);
    return counts;
}

ClosedTcpSockets LinuxSnapshotSource::takeClosedTcpSockets() {
    ClosedTcpSockets result;
    // A generated tree stands for a system whose listed connections carried
    // nothing and where none closes.
    if (!m_prefix.empty()) {
        result.available = true;
        return result;
    }
    // The notifications come through the same kernel interface as the
    // counters: where they cannot be joined, neither is there to be had.
    if (!m_closeListener)
        m_closeListener = std::make_unique<TcpCloseListener>();
    if (!m_closeListener->available())
        return result;
    result.available = true;
    TcpCloseListener::Closed closed = m_closeListener->take();
    result.incomplete = closed.incomplete;
    result.sockets.reserve(closed.sockets.size());
    for (const ProcSocketLine &line : closed.sockets)
        result.sockets.append(tcpRowOf(line));
    return result;
}
