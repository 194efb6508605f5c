#pragma once

// Which process owns a socket: Linux keeps no owner with the socket, so the
// owners are found by walking every process's open file descriptors once.

#include "monitor/batch_stat_linux.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <vector>

class DirLister;

// A process as the owner lookup last saw it: the inode of its fd folder, which
// proc gives anew to every new process, and the number of its descriptors.
// While both stay the same, so do the process and (but for an exec that kept
// every descriptor) its executable.
struct ProcessIdentity {
    quint64 fdFolderInode = 0; // 0: unknown
    qint64 fdCount = 0;
    bool known() const { return fdFolderInode != 0; }
    bool operator==(const ProcessIdentity &o) const {
        return fdFolderInode == o.fdFolderInode && fdCount == o.fdCount;
    }
    bool operator!=(const ProcessIdentity &o) const { return !(*this == o); }
};

// Finds the owner of each of `inodes` (ascending, unique, none 0) by one pass
// over <proc>/<pid>/fd, where `procFd` is the open proc folder. Returns the
// owners in the order of `inodes`, 0 where no process was seen holding it.
// When several processes share a socket the lowest pid owns it. Processes
// whose fd folder cannot be read (another user's, or one that has just ended)
// are passed over.
std::vector<quint32> findSocketOwners(int procFd, const std::vector<quint64> &inodes);

// True when the fd folders of the proc at `procFd` give the number of their
// descriptors as their size (Linux 6.2 on).
bool folderSizeCountsDescriptors(int procFd);

// The same answers as findSocketOwners, from far fewer descriptor reads on
// the kernel's own /proc, whose fd folders (from Linux 6.2 on) report the
// number of open descriptors as their size; before 6.2 each fd folder is
// listed to count them, a listing per process instead of a link read per
// descriptor. It remembers the socket inodes
// each process held when its descriptors were last read, and carries them
// over to the next lookup for a process whose fd folder (its inode and that
// count) is unchanged; a process without any descriptor is not looked at
// again. A carried-over process is read again when it is the lowest of
// several holders of a socket (a fork, or a descriptor passed on, followed by
// this process letting go of it). Everything is read afresh
// - when a socket turns up that no process is known to hold and that was not
//   already without an owner at the previous lookup: some process changed its
//   descriptors without changing their number;
// - when the last complete read is `fullReadInterval` old. That bounds what
//   the checks cannot see: a process that put another file in the place of
//   a socket it alone (among readable processes) held, while a process it
//   cannot read still holds it, or that received a socket held elsewhere
//   while closing another descriptor.
// Anywhere else (a generated tree) every lookup is a fresh findSocketOwners,
// unless the descriptors are counted by listing them.
// The fd folders are stat'ed in batches (see BatchStat): where their size is
// the count, a lookup that finds nothing changed costs a few system calls,
// not one per process.
class SocketOwnerCache {
public:
    enum class Counting {
        // The fd folder's size, where the kernel reports the count there.
        FolderSize,
        // The entries of the fd folder, listed: any tree, at the cost of a
        // listing per process (proc before Linux 6.2, and the remembering
        // walk run on a generated tree in tests).
        Listing,
    };
    explicit SocketOwnerCache(Counting counting = Counting::FolderSize)
        : m_counting(counting), m_countedBy(counting) {}

    // As findSocketOwners(procFd, inodes).
    std::vector<quint32> find(int procFd, const std::vector<quint64> &inodes);
    // Forgets everything, including whether the proc folder counts descriptors.
    void clear();

    // What the last lookup saw of process `pid` (unknown when it did not see
    // it, or took a fresh walk, which keeps nothing): see ProcessIdentity.
    ProcessIdentity processIdentity(quint32 pid) const;
    // How many lookups so far read every process's descriptors afresh.
    quint64 completeReads() const { return m_completeReads; }
    // How many processes' descriptors the last lookup read (0 when it took a
    // fresh findSocketOwners walk, which keeps no count).
    std::size_t foldersRead() const { return m_foldersRead; }
    // How the fd folders are stat'ed when the fewest calls are asked for
    // (batched by default).
    void setStatMode(BatchStat::Mode mode) { m_stat.setMode(mode); }
    // Whether the next lookups stat the fd folders in batches, the fewest
    // system calls (the default), or one by one: a batch's stats run in the
    // kernel's worker thread, at several times the CPU time of a plain stat.
    void setFewestCalls(bool fewest) { m_fewestCalls = fewest; }

    static constexpr std::chrono::seconds fullReadInterval{30};

    // Whether this proc's fd folders count their descriptors, asked at the
    // first lookup; replaceable in tests (as on a kernel before 6.2).
    std::function<bool(int procFd)> folderSizeCounts = folderSizeCountsDescriptors;

    using Clock = std::chrono::steady_clock;
    // The time of a lookup; replaceable in tests.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };

private:
    struct Process {
        quint32 pid = 0;
        quint64 fdFolderInode = 0;
        qint64 fdCount = 0;
        std::vector<quint64> sockets; // ascending, unique
        bool carried = false;         // taken over from the previous lookup unread
    };

    // The inode of the fd folder of `pid` and its descriptor count: from
    // `stat` (its size), or by listing the folder (the count, and in proc
    // the inode too; `stat` may then be null); false when it is gone.
    bool identify(int procFd, quint32 pid, const FileStat *stat, DirLister &lister, quint64 &inode,
                  qint64 &count) const;
    // Decides at the first lookup how this proc folder is walked.
    void chooseWalk(int procFd);
    std::vector<quint64> readSockets(int procFd, quint32 pid, DirLister &lister);
    // The identity and sockets of `process` (its pid set) from its fd folder,
    // opened once; false when it is gone.
    bool readAfresh(int procFd, Process &process, DirLister &lister);
    // Brings the entry of every process now in proc up to date, carrying the
    // unchanged ones over when `reuse`; true when any entry was carried over.
    bool refresh(int procFd, bool reuse);
    // The owner of each of `inodes`, after reading again every carried-over
    // process that is the lowest of several holders of one of them.
    std::vector<quint32> settleOwners(int procFd, const std::vector<quint64> &inodes);

    std::vector<Process> m_processes; // ascending pid
    std::vector<quint64> m_unowned;   // inodes without an owner at the last lookup
    Clock::time_point m_lastFullRead{};
    quint64 m_completeReads = 0;
    bool m_filled = false;
    enum class Walk { Unknown, Fresh, Remembered };
    Walk m_walk = Walk::Unknown;
    Counting m_counting;  // as asked
    Counting m_countedBy; // as the proc folder allows
    bool m_proc = false;  // the kernel's proc, whose listings name each folder's inode
    BatchStat m_stat;
    BatchStat m_plainStat{BatchStat::Mode::OneByOne};
    bool m_fewestCalls = true;
    std::size_t m_foldersRead = 0;
};
