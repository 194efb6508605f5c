// Any bytes as the files the Linux snapshot source reads, laid out as a small
// /proc and /sys tree: one interface, one process with one descriptor, the two
// socket tables. The input is cut at NUL bytes into, in order:
//   proc/net/tcp, proc/net/udp, the interface's type, operstate, flags,
//   statistics/rx_bytes, statistics/tx_bytes, proc/<pid>/comm, the target of
//   proc/<pid>/exe, the target of proc/<pid>/fd/3, the interface's name,
//   its uevent, proc/net/pppoe, the target of its device link.
// A part that is missing leaves its file out. The five snapshot operations
// must give what their parsers make of the same texts, and the interface is
// counted automatically only as a device or PPP link that carries no PPPoE
// session.

#include "app/lossless_names.h"
#include "fuzz_check.h"
#include "monitor/interface_kinds_linux.h"
#include "monitor/network_snapshot.h"
#include "monitor/network_snapshot_linux.h"
#include "monitor/procfs_parsers_linux.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 pid = 4242;
constexpr qsizetype linkLimit = 4095; // longer link targets cannot be made

QTemporaryDir *tree = nullptr;
LinuxSnapshotSource *source = nullptr;
QByteArray treePath; // names are bytes here: interface names need not be UTF-8

void put(const QByteArray &relative, const QByteArray *content) {
    const QByteArray path = treePath + '/' + relative;
    ::unlink(path.constData());
    if (!content)
        return;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, content->constData(), size_t(content->size())) == content->size());
    ::close(fd);
}

// A symbolic link to `target`; false when none could be made.
bool link(const QByteArray &relative, const QByteArray *target) {
    const QByteArray path = treePath + '/' + relative;
    ::unlink(path.constData());
    if (!target || target->isEmpty() || target->size() > linkLimit)
        return false;
    return ::symlink(target->constData(), path.constData()) == 0;
}

// The interface folder of the last input, removed by its byte name (which
// QDir could not do for names that are not UTF-8).
QByteArray lastDev;

void removeLastDev() {
    if (lastDev.isEmpty())
        return;
    for (const char *file : {"/type", "/operstate", "/flags", "/statistics/rx_bytes",
                             "/statistics/tx_bytes", "/uevent", "/device"})
        put(lastDev + file, nullptr);
    ::rmdir((treePath + '/' + lastDev + "/statistics").constData());
    ::rmdir((treePath + '/' + lastDev).constData());
    lastDev.clear();
}

std::string_view view(const QByteArray *bytes) {
    return bytes ? std::string_view(bytes->constData(), size_t(bytes->size())) : std::string_view();
}

bool usableName(const QByteArray &name) {
    return !name.isEmpty() && name.size() <= 255 && name != "." && name != ".." &&
           !name.contains('/');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    tree = new QTemporaryDir;
    FUZZ_CHECK(tree->isValid());
    treePath = QFile::encodeName(tree->path());
    QDir(tree->path()).mkpath(QStringLiteral("proc/net"));
    QDir(tree->path()).mkpath(QStringLiteral("proc/%1/fd").arg(pid));
    QDir(tree->path()).mkpath(QStringLiteral("sys/class/net"));
    source = new LinuxSnapshotSource(tree->path());
    return 0;
}

extern "C" void kelvoFuzzCleanup() {
    removeLastDev();
    delete source;
    delete tree;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    auto part = [&](int i) { return i < parts.size() ? &parts[i] : nullptr; };

    put("proc/net/tcp", part(0));
    put("proc/net/udp", part(1));
    removeLastDev();
    const QByteArray ifName = part(10) && usableName(*part(10)) ? *part(10) : "eth0";
    const QByteArray dev = "sys/class/net/" + ifName;
    lastDev = dev;
    FUZZ_CHECK(::mkdir((treePath + '/' + dev).constData(), 0755) == 0);
    FUZZ_CHECK(::mkdir((treePath + '/' + dev + "/statistics").constData(), 0755) == 0);
    put(dev + "/type", part(2));
    put(dev + "/operstate", part(3));
    put(dev + "/flags", part(4));
    put(dev + "/statistics/rx_bytes", part(5));
    put(dev + "/statistics/tx_bytes", part(6));
    const QByteArray proc = "proc/" + QByteArray::number(pid) + '/';
    put(proc + "comm", part(7));
    const bool hasExe = link(proc + "exe", part(8));
    const bool hasFd = link(proc + "fd/3", part(9));
    put(dev + "/uevent", part(11));
    put("proc/net/pppoe", part(12));
    const bool hasDevice = link(dev + "/device", part(13));

    const InterfaceTotals totals = source->readInterfaceTotals();
    FUZZ_CHECK(totals.ok);
    FUZZ_CHECK(totals.interfaces.size() <= 1);
    if (!totals.interfaces.isEmpty()) {
        const InterfaceCounters &listed = totals.interfaces[0];
        quint64 rx = 0, tx = 0;
        FUZZ_CHECK(parseSysfsDecimal(view(part(5)), rx) && parseSysfsDecimal(view(part(6)), tx));
        FUZZ_CHECK(listed.rxBytes == rx && listed.txBytes == tx);
        FUZZ_CHECK(listed.key == nameFromBytes(ifName) && nameBytes(listed.key) == ifName);
        const bool summed = listed.up && listed.countedAutomatically;
        FUZZ_CHECK(totals.rxBytes == (summed ? rx : 0) && totals.txBytes == (summed ? tx : 0));
        const bool ppp = listed.kind == InterfaceKind::PointToPoint;
        FUZZ_CHECK(!listed.countedAutomatically || hasDevice || ppp);
        bool carrier = false;
        for (const std::string &device : parsePppoeDevices(view(part(12))))
            carrier = carrier || device == ifName.toStdString();
        FUZZ_CHECK(!listed.countedAutomatically || !carrier || ppp);
    } else {
        FUZZ_CHECK(totals.rxBytes == 0 && totals.txBytes == 0);
    }

    // The descriptor owns a socket only when its target names one. Inode 0
    // is no socket (a table row of a connection in TIME_WAIT has it), so no
    // descriptor makes a row with it owned.
    quint64 ownedInode = 0;
    const bool owns = hasFd && parseSocketLink(view(part(9)), ownedInode) && ownedInode != 0;
    auto ownerOf = [&](quint64 inode) { return owns && inode == ownedInode ? pid : 0u; };

    const QVector<ProcSocketLine> tcpLines = parseSocketTable(view(part(0)));
    const QVector<TcpSocketRow> tcp = source->readTcpTable();
    FUZZ_CHECK(tcp.size() == tcpLines.size());
    for (qsizetype i = 0; i < tcp.size(); ++i) {
        FUZZ_CHECK(tcp[i].state <= 12);
        FUZZ_CHECK(tcp[i].localPort == tcpLines[i].localPort);
        FUZZ_CHECK(tcp[i].pid == ownerOf(tcpLines[i].inode));
    }
    const QVector<ProcSocketLine> udpLines = parseSocketTable(view(part(1)));
    const QVector<UdpSocketRow> udp = source->readUdpTable();
    FUZZ_CHECK(udp.size() == udpLines.size());
    for (qsizetype i = 0; i < udp.size(); ++i)
        FUZZ_CHECK(udp[i].pid == ownerOf(udpLines[i].inode));

    const QString path = source->queryProcessImagePath(pid);
    FUZZ_CHECK(path == (hasExe ? parseExeLinkText(view(part(8))) : QString()));
    const QString name = source->findProcessExeName(pid);
    const bool hasComm = part(7) && part(7)->size() <= 4096;
    FUZZ_CHECK(name == (hasComm ? parseCommText(view(part(7))) : QString()));
    return 0;
}
