#pragma once

// Which process owns a socket: Linux keeps no owner with the socket, so the
// owners are found by walking every process's open file descriptors once.

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <vector>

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
// A lookup that finds the same processes in proc and is asked for the same
// sockets as the last one that looked at every process (a quiet machine) only
// looks at the descriptors of processes that share a socket with another
// (inherited by a fork, mostly): a socket closed or opened anywhere, or a
// process started or ended, changes what the lookup sees, and the lowest
// holder of a shared socket is read again as above. What such a lookup cannot
// see, a socket passed between two running processes while the sender closes
// its own, is found at the next lookup that looks at every process: at least
// every `checkInterval`.
// Anywhere else (a generated tree, an older kernel) every lookup is a fresh
// findSocketOwners.
class SocketOwnerCache {
public:
    // As findSocketOwners(procFd, inodes).
    std::vector<quint32> find(int procFd, const std::vector<quint64> &inodes);
    // Forgets everything, including whether the proc folder counts descriptors.
    void clear();

    // The identity of process `pid` at the last lookup that saw it: its fd
    // folder's inode, which proc gives anew to every new process (0 when
    // unknown). A process with the same identity is the same process.
    quint64 processIdentity(quint32 pid) const;
    // How many lookups so far read every process's descriptors afresh.
    quint64 completeReads() const { return m_completeReads; }
    // Whether the last lookup was a quiet one (see above).
    bool lastLookupQuiet() const { return m_quiet; }

    static constexpr std::chrono::seconds fullReadInterval{30};
    static constexpr std::chrono::seconds checkInterval{5};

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
        bool sharing = false;         // holds a socket that another process holds too
    };

    // Brings the entry of every process now in proc up to date, carrying the
    // unchanged ones over when `reuse`; true when any entry was carried over.
    // With `quietPossible` (the same sockets asked for as at the last check),
    // a listing of the same processes makes it a quiet lookup.
    bool refresh(int procFd, bool reuse, bool quietPossible);
    // Marks the processes that hold one of `inodes` together with another.
    void markSharing(const std::vector<quint64> &inodes);
    // The owner of each of `inodes`, after reading again every carried-over
    // process that is the lowest of several holders of one of them.
    std::vector<quint32> settleOwners(int procFd, const std::vector<quint64> &inodes);

    std::vector<Process> m_processes; // ascending pid
    std::vector<quint64> m_unowned;   // inodes without an owner at the last lookup
    std::vector<quint32> m_listing;   // the pids in proc at the last check
    std::vector<quint64> m_inodes;    // what the last lookup was asked for
    Clock::time_point m_lastFullRead{};
    Clock::time_point m_lastCheck{};
    bool m_quiet = false;
    quint64 m_completeReads = 0;
    bool m_filled = false;
    int m_countsDescriptors = -1; // not yet known, 0 or 1
};
