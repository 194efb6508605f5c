#include "monitor/socket_owners_linux.h"

#include "monitor/fs_io_linux.h"
#include "monitor/procfs_parsers_linux.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The process ids in the proc folder, ascending. The folder is listed from
// its start, also when it was listed before through the same descriptor.
std::vector<quint32> listPids(int procFd, DirLister &lister) {
    std::vector<quint32> pids;
    ::lseek(procFd, 0, SEEK_SET);
    lister.list(procFd, [&](std::string_view name, unsigned char) {
        quint32 pid = 0;
        if (parsePidName(name, pid))
            pids.push_back(pid);
        return true;
    });
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Calls `visit(inode)` for each socket among the descriptors listed in the
// open fd folder `fdDir` until it returns false; `listed`, when given,
// counts every descriptor listed.
template <typename Visit>
void forEachSocketIn(int fdDir, DirLister &lister, Visit &&visit, qint64 *listed = nullptr) {
    char link[64];
    lister.list(fdDir, [&](std::string_view name, unsigned char type) {
        if (listed)
            ++*listed;
        if (type != DT_LNK && type != DT_UNKNOWN)
            return true;
        // d_name is NUL-terminated inside the listing buffer.
        const ssize_t length = ::readlinkat(fdDir, name.data(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link)
            return true;
        quint64 inode = 0;
        if (!parseSocketLink(std::string_view(link, static_cast<std::size_t>(length)), inode))
            return true;
        return visit(inode);
    });
}

// The fd folder of `pid`, opened; invalid when it cannot be read (another
// user's process, or one that has just ended).
UniqueFd openFdFolder(int procFd, quint32 pid) {
    char path[32];
    std::snprintf(path, sizeof path, "%u/fd", pid);
    return openDirAt(procFd, path);
}

// The same for the descriptors of `pid`; none when its fd folder cannot be
// read.
template <typename Visit>
void forEachSocket(int procFd, quint32 pid, DirLister &lister, Visit &&visit) {
    const UniqueFd fdDir = openFdFolder(procFd, pid);
    if (fdDir.valid())
        forEachSocketIn(fdDir.get(), lister, visit);
}

} // namespace

std::vector<quint32> findSocketOwners(int procFd, const std::vector<quint64> &inodes) {
    std::vector<quint32> owners(inodes.size(), 0);
    std::size_t unowned = inodes.size();
    if (unowned == 0)
        return owners;

    DirLister lister;
    // Visiting processes in ascending order makes the first owner seen the
    // lowest one, and lets the walk end as soon as every socket has one.
    const std::vector<quint32> pids = listPids(procFd, lister);

    for (quint32 pid : pids) {
        forEachSocket(procFd, pid, lister, [&](quint64 inode) {
            const auto found = std::lower_bound(inodes.begin(), inodes.end(), inode);
            if (found == inodes.end() || *found != inode)
                return true;
            quint32 &owner = owners[static_cast<std::size_t>(found - inodes.begin())];
            if (owner == 0) {
                owner = pid;
                --unowned;
            }
            return unowned != 0;
        });
        if (unowned == 0)
            break;
    }
    return owners;
}

namespace {

// Every socket inode among the descriptors listed in an open fd folder,
// ascending and unique.
std::vector<quint64> socketsIn(int fdDir, DirLister &lister, qint64 *listed = nullptr) {
    std::vector<quint64> sockets;
    forEachSocketIn(
        fdDir, lister,
        [&](quint64 inode) {
            sockets.push_back(inode);
            return true;
        },
        listed);
    std::sort(sockets.begin(), sockets.end());
    sockets.erase(std::unique(sockets.begin(), sockets.end()), sockets.end());
    return sockets;
}

// The same for the descriptors of `pid`; none when its fd folder cannot be
// read.
std::vector<quint64> readProcessSockets(int procFd, quint32 pid, DirLister &lister) {
    const UniqueFd fdDir = openFdFolder(procFd, pid);
    return fdDir.valid() ? socketsIn(fdDir.get(), lister) : std::vector<quint64>();
}

// The inode of a process's fd folder and its size; false when it is gone.
bool fdFolderStat(int procFd, quint32 pid, quint64 &inode, qint64 &size) {
    char path[32];
    std::snprintf(path, sizeof path, "%u/fd", pid);
    struct stat st {};
    if (::fstatat(procFd, path, &st, 0) != 0)
        return false;
    inode = st.st_ino;
    size = st.st_size;
    return true;
}

// The inode of the fd folder `fdDir` just listed by `lister`: in proc the
// listing names it, elsewhere (an overlay may name another inode there) and
// failing that it is stat'ed; 0 when that fails too.
quint64 listedFolderInode(int fdDir, const DirLister &lister, bool proc) {
    if (proc && lister.folderInode() != 0)
        return lister.folderInode();
    struct stat st {};
    return ::fstat(fdDir, &st) == 0 ? quint64(st.st_ino) : 0;
}

bool isKernelProc(int procFd) {
    struct statfs fs {};
    return ::fstatfs(procFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

} // namespace

// This process always has some descriptors open.
bool folderSizeCountsDescriptors(int procFd) {
    quint64 inode = 0;
    qint64 size = 0;
    return fdFolderStat(procFd, static_cast<quint32>(::getpid()), inode, size) && size > 0;
}

bool SocketOwnerCache::identify(int procFd, quint32 pid, const FileStat *stat, DirLister &lister,
                                quint64 &inode, qint64 &count) const {
    const bool statted = stat && stat->ok;
    if (m_countedBy == Counting::FolderSize || !m_proc) {
        if (!statted)
            return false;
        inode = stat->inode;
        count = stat->size;
        if (m_countedBy == Counting::FolderSize)
            return true;
    }
    const UniqueFd fdDir = openFdFolder(procFd, pid);
    if (!fdDir.valid())
        return false;
    count = 0;
    lister.list(fdDir.get(), [&](std::string_view, unsigned char) {
        ++count;
        return true;
    });
    if (m_proc)
        inode = listedFolderInode(fdDir.get(), lister, true);
    return inode != 0;
}

std::vector<quint64> SocketOwnerCache::readSockets(int procFd, quint32 pid, DirLister &lister) {
    ++m_foldersRead;
    return readProcessSockets(procFd, pid, lister);
}

bool SocketOwnerCache::readAfresh(int procFd, Process &process, DirLister &lister) {
    ++m_foldersRead;
    const UniqueFd fdDir = openFdFolder(procFd, process.pid);
    if (!fdDir.valid()) {
        // Another user's process: its folder can be stat'ed, not listed.
        return m_countedBy == Counting::FolderSize &&
               fdFolderStat(procFd, process.pid, process.fdFolderInode, process.fdCount);
    }
    // Where the folder's size is the count, it is taken from there, as the
    // later lookups take it (the size also counts a descriptor taken but not
    // yet filled, by a thread blocked in accept(), which no listing shows),
    // and before the listing, so that a change while it runs shows at the
    // next lookup. A listing that counts names the folder's inode too, in
    // proc (its "." entry); a tree on another file system (an overlay) may
    // name another inode there.
    if (m_countedBy == Counting::FolderSize) {
        struct stat st {};
        if (::fstat(fdDir.get(), &st) != 0)
            return false;
        process.fdFolderInode = st.st_ino;
        process.fdCount = st.st_size;
    }
    qint64 listed = 0;
    process.sockets = socketsIn(fdDir.get(), lister, &listed);
    if (m_countedBy == Counting::Listing) {
        process.fdCount = listed;
        process.fdFolderInode = listedFolderInode(fdDir.get(), lister, m_proc);
        if (process.fdFolderInode == 0)
            return false;
    }
    return true;
}

void SocketOwnerCache::chooseWalk(int procFd) {
    m_proc = isKernelProc(procFd);
    m_countedBy = m_counting;
    if (m_counting == Counting::FolderSize && !(m_proc && folderSizeCounts(procFd))) {
        // Before Linux 6.2 proc's fd folders report no count: listing one
        // counts it, still far less work than reading every descriptor's
        // link. Anything else (a generated tree) is walked afresh each time.
        if (!m_proc) {
            m_walk = Walk::Fresh;
            return;
        }
        m_countedBy = Counting::Listing;
    }
    m_walk = Walk::Remembered;
}

void SocketOwnerCache::clear() {
    m_processes.clear();
    m_unowned.clear();
    m_filled = false;
    m_walk = Walk::Unknown;
}

bool SocketOwnerCache::refresh(int procFd, bool reuse) {
    DirLister lister;
    const std::vector<quint32> pids = listPids(procFd, lister);

    // Only a lookup that may carry processes over needs to know each folder
    // first; a complete read takes what it needs from the folder it opens.
    // In proc, a listing (where it counts the descriptors) also names the
    // folder's inode: no stat is needed then.
    const bool statFirst = reuse && !(m_countedBy == Counting::Listing && m_proc);

    // Which process each pid was at the previous lookup (null: none), and
    // the fd folders to stat: all but those of processes that had none.
    std::vector<Process *> previous(pids.size(), nullptr);
    std::vector<std::string> folders;
    folders.reserve(pids.size());
    auto old = m_processes.begin();
    for (std::size_t i = 0; i < pids.size(); ++i) {
        while (old != m_processes.end() && old->pid < pids[i])
            ++old;
        if (old != m_processes.end() && old->pid == pids[i])
            previous[i] = &*old;
        // A process without any descriptor (a kernel thread, mostly) is not
        // looked at again: one that opens a socket brings a new socket into
        // the tables, which makes everything be read afresh.
        if (statFirst && !(previous[i] && previous[i]->fdCount == 0))
            folders.push_back(std::to_string(pids[i]) + "/fd");
    }
    std::vector<FileStat> stats;
    if (statFirst)
        (m_fewestCalls ? m_stat : m_plainStat).stat(procFd, folders, stats);

    std::vector<Process> next;
    next.reserve(pids.size());
    bool anyCarried = false;
    std::size_t stat = 0;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        Process *const known = previous[i];
        if (!reuse) {
            Process process;
            process.pid = pids[i];
            if (readAfresh(procFd, process, lister))
                next.push_back(std::move(process));
            continue;
        }
        if (known && known->fdCount == 0) {
            next.push_back(std::move(*known));
            next.back().carried = true;
            anyCarried = true;
            continue;
        }
        const FileStat *folder = statFirst ? &stats[stat++] : nullptr;
        Process process;
        process.pid = pids[i];
        if (!identify(procFd, pids[i], folder, lister, process.fdFolderInode, process.fdCount))
            continue; // ended since the listing
        process.carried = reuse && known && known->fdFolderInode == process.fdFolderInode &&
                          known->fdCount == process.fdCount;
        if (process.carried)
            process.sockets = std::move(known->sockets);
        else
            process.sockets = readSockets(procFd, pids[i], lister);
        anyCarried = anyCarried || process.carried;
        next.push_back(std::move(process));
    }
    m_processes = std::move(next);
    return anyCarried;
}

std::vector<quint32> SocketOwnerCache::settleOwners(int procFd,
                                                    const std::vector<quint64> &inodes) {
    DirLister lister;
    for (;;) {
        // Ascending pids: the first holder seen of a socket is the lowest.
        std::vector<std::size_t> owner(inodes.size(), m_processes.size());
        std::vector<bool> shared(inodes.size(), false);
        for (std::size_t p = 0; p < m_processes.size(); ++p) {
            for (quint64 inode : m_processes[p].sockets) {
                const auto found = std::lower_bound(inodes.begin(), inodes.end(), inode);
                if (found == inodes.end() || *found != inode)
                    continue;
                const auto i = static_cast<std::size_t>(found - inodes.begin());
                if (owner[i] == m_processes.size())
                    owner[i] = p;
                else
                    shared[i] = true;
            }
        }
        // The lowest of several holders decides the owner. If it was carried
        // over, it may have let go of the socket since (closed it in a way
        // that kept its count, or left it to a child): read it again.
        bool reread = false;
        for (std::size_t i = 0; i < inodes.size(); ++i) {
            if (!shared[i] || !m_processes[owner[i]].carried)
                continue;
            Process &process = m_processes[owner[i]];
            process.sockets = readSockets(procFd, process.pid, lister);
            process.carried = false;
            reread = true;
        }
        if (reread)
            continue;
        std::vector<quint32> owners(inodes.size(), 0);
        for (std::size_t i = 0; i < inodes.size(); ++i)
            if (owner[i] != m_processes.size())
                owners[i] = m_processes[owner[i]].pid;
        return owners;
    }
}

std::vector<quint32> SocketOwnerCache::find(int procFd, const std::vector<quint64> &inodes) {
    m_foldersRead = 0;
    if (m_walk == Walk::Unknown)
        chooseWalk(procFd);
    if (m_walk == Walk::Fresh)
        return findSocketOwners(procFd, inodes);

    const Clock::time_point now = clock();
    const bool fullDue = !m_filled || now - m_lastFullRead >= fullReadInterval;
    bool carried = refresh(procFd, !fullDue);
    std::vector<quint32> owners = settleOwners(procFd, inodes);
    if (carried) {
        for (std::size_t i = 0; i < inodes.size(); ++i) {
            if (owners[i] == 0 &&
                !std::binary_search(m_unowned.begin(), m_unowned.end(), inodes[i])) {
                // A new socket whose holder is not among what was carried.
                refresh(procFd, false);
                owners = settleOwners(procFd, inodes);
                carried = false;
                break;
            }
        }
    }
    if (!carried) {
        m_lastFullRead = now;
        ++m_completeReads;
    }
    m_filled = true;

    m_unowned.clear();
    for (std::size_t i = 0; i < inodes.size(); ++i)
        if (owners[i] == 0)
            m_unowned.push_back(inodes[i]);
    return owners;
}

ProcessIdentity SocketOwnerCache::processIdentity(quint32 pid) const {
    const auto found =
        std::lower_bound(m_processes.begin(), m_processes.end(), pid,
                         [](const Process &process, quint32 value) { return process.pid < value; });
    if (found == m_processes.end() || found->pid != pid)
        return {};
    return {found->fdFolderInode, found->fdCount};
}
