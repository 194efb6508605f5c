/*
 * Builds a throwaway directory tree shaped like the parts of /proc and /sys that a network
 * snapshot reads, and hands out snapshot sources rooted at it. Interfaces, processes and
 * descriptors go straight to disk, whereas sockets are kept as text rows in memory, and a change
 * to them rewrites the tables under proc/net. A socket belongs to a process only through its
 * inode: the number in the table row has to match a socket:[inode] link in that process's fd
 * folder. The test base at the end gives each test its own settings and tree.
 */
#include "fixtures.h"

#include "app/lossless_names.h"
#include "monitor/network_snapshot_linux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

quint32 ipv4(const QString &dotted) {
    in_addr addr{};
    inet_pton(AF_INET, dotted.toLatin1().constData(), &addr);
    return addr.s_addr;
}

namespace {

// Every folder above `path`, made where missing.
void makeParents(const QByteArray &path) {
    // Starting at 1 skips the root slash. For /a/b/c this makes /a, then /a/b, but not c itself;
    // mkdir's failure on a folder that already exists is ignored.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
}

void writeBytes(const QByteArray &path, const QByteArray &content) {
    makeParents(path);
    // O_TRUNC lets a second write replace the file, which is how counters and socket tables are
    // updated.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        qWarning("cannot write %s", path.constData());
        return;
    }
    if (::write(fd, content.constData(), std::size_t(content.size())) != content.size())
        qWarning("short write to %s", path.constData());
    ::close(fd);
}

// The old link goes first because symlink() fails on a name that exists. The target is not checked
// and may dangle.
void symlinkAt(const QByteArray &link, const QByteArray &target) {
    makeParents(link);
    ::unlink(link.constData());
    if (::symlink(target.constData(), link.constData()) != 0)
        qWarning("symlink failed for %s", link.constData());
}

// FTW_DEPTH visits a folder after its content, so rmdir finds it empty. FTW_PHYS keeps the walk
// from following links, such as a process's exe, out of the tree. A failed removal returns
// non-zero, which stops the walk there.
void removeTree(const QByteArray &path) {
    ::nftw(
        path.constData(),
        [](const char *entry, const struct stat *, int type, struct FTW *) {
            return type == FTW_DP ? ::rmdir(entry) : ::unlink(entry);
        },
        16, FTW_DEPTH | FTW_PHYS);
}

bool isIpv6(const QString &ip) {
    return ip.contains(QLatin1Char(':'));
}

// An endpoint as the kernel prints it: the address as the 32-bit words it
// holds in memory, the port in host order.
QByteArray hexAddress(const QString &ip, quint16 port) {
    QByteArray address;
    if (isIpv6(ip)) {
        const Q_IPV6ADDR bytes = QHostAddress(ip).toIPv6Address();
        for (int word = 0; word < 4; ++word) {
            quint32 value = 0;
            // Each group of four address bytes is read as a word in host order: on a little-endian
            // machine ::1 gives three words of zeros and then 01000000.
            std::memcpy(&value, bytes.c + 4 * word, 4);
            address += QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
        }
    } else {
        address = QByteArray::number(ipv4(ip), 16).toUpper().rightJustified(8, '0');
    }
    // The padding restores leading zeros that number() drops, so port 80 becomes 0050.
    return address + ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

const QByteArray tcpHeader = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                             "retrnsmt   uid  timeout inode\n";
const QByteArray udpHeader = "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                             "retrnsmt   uid  timeout inode ref pointer drops\n";

} // namespace

FakeSystem::FakeSystem() {
    QDir(m_dir.path()).mkpath(QStringLiteral("proc/net"));
    QDir(m_dir.path()).mkpath(QStringLiteral("sys/class/net"));
    // With no rows yet, this writes the tables with their header lines alone, so a source finds
    // them before a socket is added.
    writeSocketTables();
}

// QTemporaryDir removes through QString paths, which cannot name a folder
// whose name is not UTF-8.
FakeSystem::~FakeSystem() {
    removeTree(QFile::encodeName(m_dir.path()));
}

std::unique_ptr<NetworkSnapshotSource>
FakeSystem::source(LinuxSnapshotSource::OwnerWalk walk) const {
    return linuxSource(walk);
}

std::unique_ptr<LinuxSnapshotSource>
FakeSystem::linuxSource(LinuxSnapshotSource::OwnerWalk walk) const {
    return std::make_unique<LinuxSnapshotSource>(m_dir.path(), walk);
}

QByteArray FakeSystem::bytePath(const QString &relativePath) const {
    return QFile::encodeName(m_dir.path()) + '/' + nameBytes(relativePath);
}

void FakeSystem::writeFile(const QString &relativePath, const QByteArray &content) {
    writeBytes(bytePath(relativePath), content);
}

void FakeSystem::writeLink(const QString &relativePath, const QByteArray &target) {
    symlinkAt(bytePath(relativePath), target);
}

void FakeSystem::addInterface(const QString &name, quint64 rx, quint64 tx, const QString &operstate,
                              int type, const QString &flags) {
    const QString base = QStringLiteral("sys/class/net/") + name + QLatin1Char('/');
    writeFile(base + "type", QByteArray::number(type) + '\n');
    writeFile(base + "operstate", operstate.toLatin1() + '\n');
    writeFile(base + "flags", flags.toLatin1() + '\n');
    setCounters(name, rx, tx);
    // This method does not create the link's target; only the presence of the link tells such an
    // interface from a virtual one.
    if (type != 772)
        writeLink(base + "device", "../../../devices/pci0000:00/0000:00:1f.6");
}

void FakeSystem::addVirtualInterface(const QString &name, quint64 rx, quint64 tx,
                                     const QString &operstate, int type, const QString &flags) {
    // Writes the full interface first and then takes the device link away. For type 772 there is
    // no link, and the failed unlink goes unnoticed.
    addInterface(name, rx, tx, operstate, type, flags);
    ::unlink(bytePath(QStringLiteral("sys/class/net/") + name + QStringLiteral("/device")));
}

void FakeSystem::renameInterface(const QString &from, const QString &to) {
    const QString net = QStringLiteral("sys/class/net/");
    // The interface's name is just its folder's name, so counters and device link move along. A
    // non-empty folder already at the new name makes the rename fail with a warning.
    if (::rename(bytePath(net + from).constData(), bytePath(net + to).constData()) != 0)
        qWarning("cannot rename %s", qPrintable(from));
}

void FakeSystem::setCounters(const QString &name, quint64 rx, quint64 tx) {
    const QString base = QStringLiteral("sys/class/net/") + name + QStringLiteral("/statistics/");
    writeFile(base + "rx_bytes", QByteArray::number(rx) + '\n');
    writeFile(base + "tx_bytes", QByteArray::number(tx) + '\n');
}

void FakeSystem::removeInterface(const QString &name) {
    removeTree(bytePath(QStringLiteral("sys/class/net/") + name));
}

// Takes away the folder itself, not just its entries; a later addInterface makes it again through
// makeParents.
void FakeSystem::removeInterfaceTable() {
    QDir(m_dir.path() + QStringLiteral("/sys/class/net")).removeRecursively();
}

void FakeSystem::addProcess(quint32 pid, const QString &comm, const QString &exePath) {
    const QString base = QStringLiteral("proc/") + QString::number(pid) + QLatin1Char('/');
    writeFile(base + "comm", nameBytes(comm) + '\n');
    // Made at once, so a process without sockets has an empty fd folder rather than none.
    QDir(m_dir.path()).mkpath(base + "fd");
    if (!exePath.isEmpty())
        writeLink(base + "exe", nameBytes(exePath));
}

// Rows of the process's sockets stay in the tables, now without an owner, until removeSocket or
// clearSockets drops them.
void FakeSystem::removeProcess(quint32 pid) {
    QDir(m_dir.path() + QStringLiteral("/proc/") + QString::number(pid)).removeRecursively();
    m_nextFd.remove(pid);
}

void FakeSystem::restartProcess(quint32 pid) {
    const QString base = m_dir.path() + QStringLiteral("/proc/") + QString::number(pid);
    const QString old = m_dir.path() + QStringLiteral("/proc/.ended-") + QString::number(pid);
    // The old folder is still there while the new one is made, so the new
    // one cannot be given the old one's inode.
    if (!QDir().rename(base, old))
        qWarning("cannot move %s away", qPrintable(base));
    // The new fd folder starts empty: comm and exe are carried over, but the sockets of the old
    // process are not.
    QDir().mkpath(base + QStringLiteral("/fd"));
    QFile::copy(old + QStringLiteral("/comm"), base + QStringLiteral("/comm"));
    const QString exe = QFile::symLinkTarget(old + QStringLiteral("/exe"));
    if (!exe.isEmpty())
        QFile::link(exe, base + QStringLiteral("/exe"));
    QDir(old).removeRecursively();
    // Descriptors of the new process count from 3 again, matching its empty fd folder.
    m_nextFd.remove(pid);
}

void FakeSystem::removeFd(quint32 pid, int fd) {
    QFile::remove(m_dir.path() + QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
}

void FakeSystem::addSocketFd(quint32 pid, int fd, quint64 inode) {
    addFdLink(pid, fd, "socket:[" + QByteArray::number(inode) + ']');
}

// Replaces a link already at that number. A pid that was never added gets an fd folder but no
// comm.
void FakeSystem::addFdLink(quint32 pid, int fd, const QByteArray &target) {
    const QString dir = m_dir.path() + QStringLiteral("/proc/%1/fd").arg(pid);
    QDir().mkpath(dir);
    const QByteArray link = QFile::encodeName(dir + QLatin1Char('/') + QString::number(fd));
    ::unlink(link.constData());
    if (::symlink(target.constData(), link.constData()) != 0)
        qWarning("symlink failed for %s", link.constData());
}

void FakeSystem::addTcp(const QString &localIp, quint16 localPort, const QString &remoteIp,
                        quint16 remotePort, int linuxState, quint64 inode) {
    // The local address alone picks the table, so both ends should be of the same family.
    QVector<QByteArray> &rows = isIpv6(localIp) ? m_tcp6Rows : m_tcpRows;
    // The row number is the row's place in its own table, and the state is printed in hex: 10
    // becomes 0A.
    const QByteArray row = QByteArray::number(rows.size()).rightJustified(4, ' ') + ": " +
                           hexAddress(localIp, localPort) + ' ' + hexAddress(remoteIp, remotePort) +
                           ' ' +
                           QByteArray::number(linuxState, 16).toUpper().rightJustified(2, '0') +
                           " 00000000:00000000 00:00000000 00000000  1000        0 " +
                           QByteArray::number(inode) + " 1 0000000000000000 100 0 0 10 0\n";
    rows.append(row);
    writeSocketTables();
}

void FakeSystem::addUdp(const QString &localIp, quint16 localPort, quint64 inode) {
    QVector<QByteArray> &rows = isIpv6(localIp) ? m_udp6Rows : m_udpRows;
    // An unconnected socket shows the zero address and port 0, in the width its table uses.
    const QByteArray remote = isIpv6(localIp) ? hexAddress(QStringLiteral("::"), 0)
                                              : hexAddress(QStringLiteral("0.0.0.0"), 0);
    const QByteArray row = QByteArray::number(rows.size()).rightJustified(5, ' ') + ": " +
                           hexAddress(localIp, localPort) + ' ' + remote + " 07 " +
                           "00000000:00000000 00:00000000 00000000  1000        0 " +
                           QByteArray::number(inode) + " 2 0000000000000000 0\n";
    rows.append(row);
    writeSocketTables();
}

void FakeSystem::addTcpOwned(quint32 pid, quint16 localPort, int linuxState) {
    const quint64 inode = m_nextInode++;
    addTcp(QStringLiteral("127.0.0.1"), localPort, QStringLiteral("0.0.0.0"), 0, linuxState, inode);
    // An unseen pid counts from 0, so its sockets get descriptors 3, 4 and so on. A link put at
    // one of these numbers by hand is replaced. The inode must be the one given to addTcp, or the
    // row has no owner.
    addSocketFd(pid, 3 + m_nextFd[pid]++, inode);
}

void FakeSystem::addUdpOwned(quint32 pid, quint16 localPort) {
    const quint64 inode = m_nextInode++;
    addUdp(QStringLiteral("0.0.0.0"), localPort, inode);
    addSocketFd(pid, 3 + m_nextFd[pid]++, inode);
}

// Rewrites all four files whichever one changed, so the disk matches the rows in memory after each
// call.
void FakeSystem::writeSocketTables() {
    const auto write = [&](const char *name, const QByteArray &header,
                           const QVector<QByteArray> &rows) {
        QByteArray text = header;
        for (const QByteArray &row : rows)
            text += row;
        writeFile(QStringLiteral("proc/net/") + QLatin1String(name), text);
    };
    write("tcp", tcpHeader, m_tcpRows);
    write("tcp6", tcpHeader, m_tcp6Rows);
    write("udp", udpHeader, m_udpRows);
    write("udp6", udpHeader, m_udp6Rows);
}

// Looks in all four tables, as the inode does not tell which one holds it. The fd link of the
// owner stays; removeFd takes that away.
void FakeSystem::removeSocket(quint64 inode) {
    // The inode is the tenth field of a row in every table.
    const QByteArray wanted = QByteArray::number(inode);
    for (QVector<QByteArray> *rows : {&m_tcpRows, &m_tcp6Rows, &m_udpRows, &m_udp6Rows})
        rows->removeIf([&](const QByteArray &row) {
            // simplified() folds the column padding into single spaces, so the row number is field
            // 0, the state field 3 and the inode field 9.
            const QList<QByteArray> fields = row.simplified().split(' ');
            return fields.size() > 9 && fields[9] == wanted;
        });
    writeSocketTables();
}

// Links in the fd folders stay behind. As m_nextInode runs on, links made by addTcpOwned and
// addUdpOwned do not match sockets those two add later.
void FakeSystem::clearSockets() {
    m_tcpRows.clear();
    m_tcp6Rows.clear();
    m_udpRows.clear();
    m_udp6Rows.clear();
    writeSocketTables();
}

void FreshEnvironmentTest::init() {
    settings = std::make_unique<TempSettings>();
    fake = std::make_unique<FakeSystem>();
    // Runs last, so a test's own setUp can already use the settings and the tree.
    setUp();
}

void FreshEnvironmentTest::cleanup() {
    // Runs first, while the tree and the settings still exist; they then go in the reverse order
    // of their making.
    tearDown();
    fake.reset();
    settings.reset();
}
