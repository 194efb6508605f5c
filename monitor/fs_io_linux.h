#pragma once

// Small wrappers over the *at() system calls, so that /proc and /sys are read
// relative to an open folder: every path is looked up from that folder instead
// of from "/" again, and nothing is allocated per file.

#include <cstddef>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Owns one file descriptor and closes it on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Opens the folder `path` (relative to `dirFd`, or absolute); invalid on failure.
UniqueFd openDirAt(int dirFd, const char *path);

// Reads the whole file `path` into `out`. False when it cannot be opened or
// read, or holds more than `maxBytes`.
bool readFileAt(int dirFd, const char *path, std::string &out, std::size_t maxBytes);

// Reads a sysfs attribute, or a small file of a generated tree, with a single
// read: sysfs hands the whole value of an attribute (a page at most) to the
// first read that has room for it, as a local file system does for a small
// file. False when it cannot be opened or read, or holds more than `maxBytes`.
bool readValueAt(int dirFd, const char *path, std::string &out, std::size_t maxBytes);

// Reads the target of the symbolic link `path` into `out`. False when it is no
// link, cannot be read, or its target is longer than `maxBytes`.
bool readLinkAt(int dirFd, const char *path, std::string &out, std::size_t maxBytes);

// Lists a folder with getdents64 through a caller-supplied buffer, so that one
// buffer serves many folders. `visit(name, type)` is called for each entry but
// "." and ".."; it returns false to stop early. Returns false when the listing
// failed (not when `visit` stopped it).
class DirLister {
public:
    explicit DirLister(std::size_t bufferBytes = 32 * 1024);
    ~DirLister();
    DirLister(const DirLister &) = delete;
    DirLister &operator=(const DirLister &) = delete;

    template <typename Visit> bool list(int dirFd, Visit &&visit);

    // The inode of the folder itself, from the "." entry of the last listing;
    // 0 when that listing had none (or stopped before it).
    unsigned long long folderInode() const { return m_folderInode; }

private:
    // One batch of entries: bytes filled, 0 at the end, -1 on error.
    long fill(int dirFd);

    char *m_buffer;
    std::size_t m_size;
    unsigned long long m_folderInode = 0;
};

template <typename Visit> bool DirLister::list(int dirFd, Visit &&visit) {
    m_folderInode = 0;
    for (;;) {
        const long filled = fill(dirFd);
        if (filled < 0)
            return false;
        if (filled == 0)
            return true;
        for (long offset = 0; offset < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(m_buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && name[1] == '\0') {
                m_folderInode = entry->d_ino;
                continue;
            }
            if (name[0] == '.' && name[1] == '.' && name[2] == '\0')
                continue;
            if (!visit(std::string_view(name), entry->d_type))
                return true;
        }
    }
}
