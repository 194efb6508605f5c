/*
 * Opens and reads files, links and folders relative to an open folder. The three readers share one
 * convention: they fill the caller's string, cut it to the bytes received, and on failure return
 * false and leave it empty. Each makes room for one byte more than allowed, which is how it
 * notices content that is too large. DirLister reuses one buffer for all batches of a listing.
 */
#include "monitor/fs_io_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = m_fd;
    // From here the caller has to close the descriptor; -1 keeps the destructor from doing it too.
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

UniqueFd openDirAt(int dirFd, const char *path) {
    int fd;
    do {
        fd = ::openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

namespace {

UniqueFd openFileAt(int dirFd, const char *path) {
    int raw;
    do {
        // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        raw = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (raw < 0 && errno == EINTR);
    return UniqueFd(raw);
}

} // namespace

bool readFileAt(int dirFd, const char *path, std::string &out, std::size_t maxBytes) {
    out.clear();
    const UniqueFd fd = openFileAt(dirFd, path);
    if (!fd.valid())
        return false;
    // procfs and sysfs report a size of 0 or 4096 whatever they hold, so read
    // until end of file. Large reads keep a kernel table in as few passes as
    // possible, which is when it is most consistent.
    std::size_t used = 0;
    // With maxBytes at 10000 the buffer grows from 4096 to 10001 bytes; once that last byte is
    // filled, the file is too large.
    out.resize(std::min<std::size_t>(4096, maxBytes + 1));
    for (;;) {
        if (used == out.size()) {
            // One byte more than allowed has been read: the file is too large.
            if (used > maxBytes) {
                out.clear();
                return false;
            }
            out.resize(std::min(out.size() * 4, maxBytes + 1));
        }
        const ssize_t got = ::read(fd.get(), &out[used], out.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            out.clear();
            return false;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    out.resize(used);
    return true;
}

bool readValueAt(int dirFd, const char *path, std::string &out, std::size_t maxBytes) {
    out.clear();
    const UniqueFd fd = openFileAt(dirFd, path);
    if (!fd.valid())
        return false;
    out.resize(maxBytes + 1);
    ssize_t got;
    do {
        got = ::read(fd.get(), &out[0], out.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0 || static_cast<std::size_t>(got) > maxBytes) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(got));
    return true;
}

bool readLinkAt(int dirFd, const char *path, std::string &out, std::size_t maxBytes) {
    out.resize(maxBytes + 1);
    const ssize_t got = ::readlinkat(dirFd, path, &out[0], out.size());
    // readlinkat cuts a long target without an error, so only the extra byte tells that it did not
    // fit.
    if (got < 0 || static_cast<std::size_t>(got) > maxBytes) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(got));
    return true;
}

// m_buffer is declared before m_size and so is set first; after a failed allocation fill returns
// -1.
DirLister::DirLister(std::size_t bufferBytes)
    : m_buffer(static_cast<char *>(std::malloc(bufferBytes))), m_size(m_buffer ? bufferBytes : 0) {}

DirLister::~DirLister() {
    std::free(m_buffer);
}

long DirLister::fill(int dirFd) {
    if (!m_buffer)
        return -1;
    ssize_t got;
    do {
        // The position is kept in the open folder, so each call goes on where the last one
        // stopped, and a second listing needs a rewound or reopened folder.
        got = ::getdents64(dirFd, m_buffer, m_size);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}
