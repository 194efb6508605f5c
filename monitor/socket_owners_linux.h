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

// The same answers as findSocketOwners, from far fewer descriptor reads on
// the kernel's own /proc, whose fd folders (from Linux 6.2 on) report the
// number of open descriptors as their size. It remembers the socket inodes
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
// Anywhere else (a generated tree, an older kernel) every lookup is a fresh
// findSocketOwners, unless the descriptors are counted by listing them.
// The fd folders are stat'ed in batches (see BatchStat): a lookup that finds
// nothing changed costs a few system calls, not one per process.
class SocketOwnerCache {
public:
    enum class Counting {
        // The fd folder's size, where the kernel reports the count there.
        FolderSize,
        // The entries of the fd folder, listed: any tree, at the cost of a
        // listing per process (for running the remembering walk in tests).
        Listing,
    };
    explicit SocketOwnerCache(Counting counting = Counting::FolderSize) : m_counting(counting) {}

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
    // How the fd folders are stat'ed (batched by default).
    void setStatMode(BatchStat::Mode mode) { m_stat.setMode(mode); }
    // Whether the last lookup stat'ed the fd folders in batches.
    bool statBatched() const { return m_stat.batched(); }

    static constexpr std::chrono::seconds fullReadInterval{30};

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

    // The descriptor count of a process whose fd folder `stat` found: its
    // size, or the entries listed; false when it is gone.
    bool fdCount(int procFd, quint32 pid, const FileStat &stat, qint64 &count) const;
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
    int m_countsDescriptors = -1; // not yet known, 0 or 1
    Counting m_counting;
    BatchStat m_stat;
    std::size_t m_foldersRead = 0;
};
