// Any bytes as a sequence of small changes to a generated /proc tree, with
// the remembering socket-owner walk (OwnerWalk::Remembered) asked after each
// one and compared with a fresh walk (OwnerWalk::Fresh) of the same tree.
//
// Every three bytes are one step: an operation and two arguments. Processes
// come and go, fork (the child gets copies of the parent's descriptors), are
// replaced by a new process of the same pid, open sockets and other files at
// any descriptor (over one that is open, as dup2 does), close descriptors and
// pass sockets to each other; a socket can also be held by a process the walk
// cannot read. The socket tables list exactly the sockets some descriptor or
// that unseen holder keeps open, as the kernel's do.
//
// After each step the fresh walk must find the lowest holder of each socket,
// and the remembering walk the same owner for every row of both tables. The
// exception is what the remembering walk cannot see before its next complete
// read (socket_owners_linux.h): a process gaining a socket held elsewhere
// without a change of its descriptor count, or letting go, in the same way,
// of a socket that stays open elsewhere (the walk still counts it among the
// holders, which shows once the others let go). "Without a change" includes
// any change to a process the walk last saw without descriptors, which it
// does not look at again. After such a step the walk's clock is moved on by a
// complete-read interval first, and then the answers must agree.

#include "fixtures.h"
#include "fuzz_check.h"
#include "monitor/network_snapshot_linux.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>

namespace {

constexpr int processSlots = 6;
constexpr int firstFd = 3;
constexpr int fdSlots = 6;
constexpr std::size_t maxSteps = 64;
constexpr std::size_t maxSockets = 24;

constexpr quint64 firstInode = 50000;

quint32 pidOf(int slot) {
    return quint32(100 + 7 * slot);
}

// Each socket listens on a port of its own, which tells the rows apart.
quint16 portOf(quint64 inode) {
    return quint16(1024 + (inode - firstInode));
}

// What the tree holds, kept beside it.
struct Model {
    std::map<quint32, std::map<int, quint64>> processes; // pid -> fd -> socket inode, 0: none
    std::map<quint64, bool> sockets;                     // inode -> TCP (else UDP), as listed
    std::set<quint64> unseenHeld; // also held by a process the walk cannot read
    quint64 nextInode = firstInode;
    quint64 nextPipe = 1;

    // The owner a walk must find: the lowest pid holding it, 0 for none.
    quint32 owner(quint16 port) const {
        for (const auto &[pid, fds] : processes)
            for (const auto &[fd, held] : fds)
                if (held != 0 && portOf(held) == port)
                    return pid;
        return 0;
    }
    bool heldByProcess(quint64 inode, quint32 except = 0) const {
        for (const auto &[pid, fds] : processes)
            if (pid != except)
                for (const auto &[fd, held] : fds)
                    if (held == inode)
                        return true;
        return false;
    }
    std::vector<quint64> socketsOf(quint32 pid) const {
        std::vector<quint64> out;
        if (const auto it = processes.find(pid); it != processes.end())
            for (const auto &[fd, inode] : it->second)
                if (inode != 0)
                    out.push_back(inode);
        return out;
    }
    // Any listed socket, chosen by `pick`; 0 when there is none.
    quint64 anySocket(uint8_t pick) const {
        if (sockets.empty())
            return 0;
        auto it = sockets.begin();
        std::advance(it, pick % sockets.size());
        return it->first;
    }
};

class Run {
public:
    Run()
        : m_remembered(m_fake.linuxSource(LinuxSnapshotSource::OwnerWalk::Remembered)),
          m_fresh(m_fake.linuxSource(LinuxSnapshotSource::OwnerWalk::Fresh)) {
        m_remembered->owners().clock = [this] { return m_now; };
    }

    void step(uint8_t op, uint8_t a, uint8_t b) {
        const quint32 pid = pidOf(a % processSlots);
        const int fd = firstFd + b % fdSlots;
        const bool exists = m_model.processes.count(pid) != 0;
        bool unseenChange = false;
        switch (op % 10) {
        case 0: // a new process without descriptors
            if (!exists)
                start(pid, {});
            break;
        case 1: { // a fork: the child has copies of every descriptor
            const quint32 child = pidOf(b % processSlots);
            if (exists && m_model.processes.count(child) == 0)
                start(child, m_model.processes[pid]);
            break;
        }
        case 2: // the process ends
            if (exists) {
                m_fake.removeProcess(pid);
                m_model.processes.erase(pid);
            }
            break;
        case 3: // a new process in its place, same pid, no descriptors
            if (exists) {
                m_fake.restartProcess(pid);
                m_model.processes[pid].clear();
            }
            break;
        case 4: // opens a new socket at `fd` (closing what was there)
            if (exists && m_model.sockets.size() < maxSockets) {
                const quint64 inode = m_model.nextInode++;
                const bool tcp = (b / fdSlots) % 2 == 0;
                if (tcp)
                    m_fake.addTcp(QStringLiteral("127.0.0.1"), portOf(inode),
                                  QStringLiteral("0.0.0.0"), 0, 10, inode);
                else
                    m_fake.addUdp(QStringLiteral("0.0.0.0"), portOf(inode), inode);
                m_model.sockets[inode] = tcp;
                unseenChange = replace(pid, fd, inode);
            }
            break;
        case 5: // opens something else at `fd`
            if (exists) {
                unseenChange = replace(pid, fd, 0);
            }
            break;
        case 6: // closes `fd`
            if (exists && m_model.processes[pid].count(fd)) {
                unseenChange = lettingGoUnseen(pid, fd, qint64(m_model.processes[pid].size()) - 1);
                m_fake.removeFd(pid, fd);
                m_model.processes[pid].erase(fd);
            }
            break;
        case 7: // receives a socket someone holds, at `fd`
            if (exists) {
                const quint64 inode = m_model.anySocket(b / fdSlots);
                if (inode != 0)
                    unseenChange = replace(pid, fd, inode);
            }
            break;
        case 8: { // the unseen holder takes or leaves a socket
            const quint64 inode = m_model.anySocket(b);
            if (inode != 0 && !m_model.unseenHeld.erase(inode))
                m_model.unseenHeld.insert(inode);
            break;
        }
        case 9: // time passes
            m_now += std::chrono::seconds(1 + a % 40);
            break;
        }
        closeUnheldSockets();
        compare(unseenChange);
    }

private:
    void start(quint32 pid, const std::map<int, quint64> &fds) {
        m_fake.addProcess(pid, QStringLiteral("p%1").arg(pid),
                          QStringLiteral("/usr/bin/p%1").arg(pid));
        m_model.processes[pid] = {};
        for (const auto &[fd, inode] : fds)
            setFd(pid, fd, inode);
    }

    void setFd(quint32 pid, int fd, quint64 inode) {
        if (inode != 0)
            m_fake.addSocketFd(pid, fd, inode);
        else
            m_fake.addFdLink(pid, fd, "pipe:[" + QByteArray::number(m_model.nextPipe++) + ']');
        m_model.processes[pid][fd] = inode;
    }

    // What the remembering walk last saw of `pid`: its descriptor count, or
    // -1 when it did not see the process.
    qint64 rememberedCount(quint32 pid) const {
        const ProcessIdentity identity = m_remembered->owners().processIdentity(pid);
        return identity.known() ? identity.fdCount : -1;
    }

    // True when the walk cannot tell that `pid`, now with `count` descriptors,
    // changed: the count it saw is the same, or it saw none (a process
    // without descriptors is not looked at again).
    bool countUnseen(quint32 pid, qint64 count) const {
        const qint64 seen = rememberedCount(pid);
        return seen == count || seen == 0;
    }

    // True when `pid` holds `inode` at a descriptor other than `fd`.
    bool holdsElsewhere(quint32 pid, int fd, quint64 inode) const {
        for (const auto &[otherFd, held] : m_model.processes.at(pid))
            if (otherFd != fd && held == inode)
                return true;
        return false;
    }

    // True when letting go of the socket at `fd` leaves the walk behind: the
    // socket stays listed (another process or the unseen holder keeps it),
    // this process no longer holds it, and the count does not show the
    // change. The walk then still counts the process among its holders, which
    // shows as soon as the others let go.
    bool lettingGoUnseen(quint32 pid, int fd, qint64 countAfter) const {
        const auto &fds = m_model.processes.at(pid);
        const quint64 inode = fds.count(fd) ? fds.at(fd) : 0;
        if (inode == 0 || holdsElsewhere(pid, fd, inode))
            return false;
        const bool stillListed =
            m_model.heldByProcess(inode, pid) || m_model.unseenHeld.count(inode) != 0;
        return stillListed && countUnseen(pid, countAfter);
    }

    // Puts `inode` (0: not a socket) at `fd` of `pid`; true when the walk
    // is documented not to see the change before its next complete read.
    bool replace(quint32 pid, int fd, quint64 inode) {
        const auto &fds = m_model.processes[pid];
        const bool occupied = fds.count(fd) != 0;
        const qint64 after = qint64(fds.size()) + (occupied ? 0 : 1);
        if (occupied && fds.at(fd) == inode)
            return false; // nothing changes
        // A socket that was listed before: held by someone already. A new
        // one is held by nobody the walk knows, which makes it read
        // everything again.
        const bool known =
            inode != 0 && (m_model.heldByProcess(inode) || m_model.unseenHeld.count(inode));
        const bool fresh = inode != 0 && !known;
        bool unseen = !fresh && occupied && lettingGoUnseen(pid, fd, after);
        if (known && !holdsElsewhere(pid, fd, inode) && countUnseen(pid, after))
            unseen = true;
        setFd(pid, fd, inode);
        return unseen;
    }

    // The kernel closes a socket with its last descriptor.
    void closeUnheldSockets() {
        for (auto it = m_model.sockets.begin(); it != m_model.sockets.end();) {
            if (m_model.heldByProcess(it->first) || m_model.unseenHeld.count(it->first)) {
                ++it;
                continue;
            }
            m_fake.removeSocket(it->first);
            it = m_model.sockets.erase(it);
        }
    }

    void compare(bool unseenChange) {
        if (unseenChange)
            m_now += SocketOwnerCache::fullReadInterval;
        QVector<TcpSocketRow> tcpRemembered, tcpFresh;
        QVector<UdpSocketRow> udpRemembered, udpFresh;
        m_remembered->readSocketTables(&tcpRemembered, &udpRemembered);
        m_fresh->readSocketTables(&tcpFresh, &udpFresh);
        FUZZ_CHECK(tcpRemembered.size() == tcpFresh.size());
        FUZZ_CHECK(udpRemembered.size() == udpFresh.size());
        std::size_t tcp = 0;
        for (const auto &[inode, isTcp] : m_model.sockets)
            tcp += isTcp ? 1 : 0;
        FUZZ_CHECK(std::size_t(tcpFresh.size()) == tcp);
        FUZZ_CHECK(std::size_t(udpFresh.size()) == m_model.sockets.size() - tcp);
        for (qsizetype i = 0; i < tcpFresh.size(); ++i) {
            FUZZ_CHECK(tcpFresh[i].pid == m_model.owner(ntohs(quint16(tcpFresh[i].localPort))));
            FUZZ_CHECK(tcpRemembered[i].pid == tcpFresh[i].pid);
        }
        for (qsizetype i = 0; i < udpFresh.size(); ++i) {
            FUZZ_CHECK(udpFresh[i].pid == m_model.owner(ntohs(quint16(udpFresh[i].localPort))));
            FUZZ_CHECK(udpRemembered[i].pid == udpFresh[i].pid);
        }
    }

    FakeSystem m_fake;
    Model m_model;
    std::unique_ptr<LinuxSnapshotSource> m_remembered;
    std::unique_ptr<LinuxSnapshotSource> m_fresh;
    SocketOwnerCache::Clock::time_point m_now{std::chrono::hours(1)};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Run run;
    for (std::size_t i = 0; i + 3 <= size && i / 3 < maxSteps; i += 3)
        run.step(data[i], data[i + 1], data[i + 2]);
    return 0;
}
