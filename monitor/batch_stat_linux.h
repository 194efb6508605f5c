#pragma once

// The inode and size of many files below one folder, with few system calls.
// The kernel's io_uring takes a whole batch of statx requests in one call;
// the lookups then run in its worker thread, a thread of this process, so
// their CPU time is still this process's. Where io_uring cannot be had (an
// older kernel, kernel.io_uring_disabled, a seccomp filter that refuses it)
// each file is stat'ed on its own call, with the same results.

#include <QtGlobal>

#include <memory>
#include <string>
#include <vector>

struct FileStat {
    bool ok = false;
    int error = 0; // errno when not ok
    quint64 inode = 0;
    qint64 size = 0;
};

class BatchStat {
public:
    enum class Mode {
        // Batches through io_uring where the kernel allows it, else one by one.
        Batched,
        // One stat call per file.
        OneByOne,
    };
    explicit BatchStat(Mode mode = Mode::Batched);
    ~BatchStat();
    BatchStat(const BatchStat &) = delete;
    BatchStat &operator=(const BatchStat &) = delete;

    // Stats each of `paths` (relative to `dirFd`, links followed, as
    // fstatat() with no flags does); `out` gets one result per path, in order.
    void stat(int dirFd, const std::vector<std::string> &paths, std::vector<FileStat> &out);

    // Batched again tries io_uring on the next stat().
    void setMode(Mode mode);

    // Whether the last stat() went through io_uring.
    bool batched() const { return m_lastBatched; }

    // Requests handed to the kernel in one call at most.
    static constexpr unsigned batchSize = 256;

private:
    class Ring;
    void statOneByOne(int dirFd, const std::vector<std::string> &paths, std::size_t from,
                      std::vector<FileStat> &out);

    Mode m_mode;
    bool m_ringTried = false;
    bool m_lastBatched = false;
    std::unique_ptr<Ring> m_ring;
};
