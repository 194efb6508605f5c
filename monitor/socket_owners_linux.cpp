#include "monitor/socket_owners_linux.h"

#include "monitor/fs_io_linux.h"
#include "monitor/procfs_parsers_linux.h"

#include <algorithm>
#include <cstdio>

std::vector<quint32> findSocketOwners(int procFd, const std::vector<quint64> &inodes) {
    std::vector<quint32> owners(inodes.size(), 0);
    std::size_t unowned = inodes.size();
    if (unowned == 0)
        return owners;

    DirLister lister;
    std::vector<quint32> pids;
    lister.list(procFd, [&](std::string_view name, unsigned char) {
        quint32 pid = 0;
        if (parsePidName(name, pid))
            pids.push_back(pid);
        return true;
    });
    // Visiting processes in ascending order makes the first owner seen the
    // lowest one, and lets the walk end as soon as every socket has one.
    std::sort(pids.begin(), pids.end());

    char path[32];
    char link[64];
    for (quint32 pid : pids) {
        std::snprintf(path, sizeof path, "%u/fd", pid);
        const UniqueFd fdDir = openDirAt(procFd, path);
        if (!fdDir.valid())
            continue;
        lister.list(fdDir.get(), [&](std::string_view name, unsigned char type) {
            if (type != DT_LNK && type != DT_UNKNOWN)
                return true;
            // d_name is NUL-terminated inside the listing buffer.
            const ssize_t length = ::readlinkat(fdDir.get(), name.data(), link, sizeof link);
            if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link)
                return true;
            quint64 inode = 0;
            if (!parseSocketLink(std::string_view(link, static_cast<std::size_t>(length)), inode))
                return true;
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
