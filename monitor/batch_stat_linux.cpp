#include "monitor/batch_stat_linux.h"

#include <linux/io_uring.h>
#include <linux/stat.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

template <typename T> T *at(void *base, quint32 offset) {
    return reinterpret_cast<T *>(static_cast<char *>(base) + offset);
}

FileStat plainStat(int dirFd, const char *path) {
    FileStat result;
    struct stat st {};
    if (::fstatat(dirFd, path, &st, 0) != 0) {
        result.error = errno;
        return result;
    }
    result.ok = true;
    result.inode = st.st_ino;
    result.size = st.st_size;
    return result;
}

} // namespace

// One io_uring instance with its rings mapped, used by one thread at a time.
// A request in flight writes into `m_results`, so nothing is unmapped or
// freed while one may be: a ring that failed with requests outstanding is
// given up without being torn down.
class BatchStat::Ring {
public:
    // Null when the kernel refuses io_uring here.
    static std::unique_ptr<Ring> open() {
        io_uring_params params{};
        params.flags = IORING_SETUP_CLAMP | IORING_SETUP_SUBMIT_ALL;
        int fd = int(::syscall(__NR_io_uring_setup, batchSize, &params));
        if (fd < 0 && errno == EINVAL) { // before Linux 5.18
            params = {};
            params.flags = IORING_SETUP_CLAMP;
            fd = int(::syscall(__NR_io_uring_setup, batchSize, &params));
        }
        if (fd < 0)
            return nullptr;
        std::unique_ptr<Ring> ring(new Ring(fd, params));
        if (!ring->mapped())
            return nullptr;
        // The lookups are short and need no parallelism: one worker thread
        // does them all, instead of one thread per CPU the kernel would start.
        unsigned workers[2] = {1, 1};
        ::syscall(__NR_io_uring_register, fd, IORING_REGISTER_IOWQ_MAX_WORKERS, workers, 2);
        return ring;
    }

    ~Ring() {
        if (m_sqRing != MAP_FAILED)
            ::munmap(m_sqRing, m_sqRingBytes);
        if (m_cqRing != MAP_FAILED && m_cqRing != m_sqRing)
            ::munmap(m_cqRing, m_cqRingBytes);
        if (m_sqes != MAP_FAILED)
            ::munmap(m_sqes, m_sqesBytes);
        ::close(m_fd);
    }
    Ring(const Ring &) = delete;
    Ring &operator=(const Ring &) = delete;

    enum class Outcome {
        Done,
        // The kernel does not know the request (io_uring older than statx):
        // nothing was filled in, and nothing is outstanding.
        Unsupported,
        // Failed with requests outstanding: the ring must never be used or
        // torn down again.
        Stuck,
    };

    // Stats paths[from, from + count) into out[from, ...); count <= entries.
    Outcome run(int dirFd, const std::vector<std::string> &paths, std::size_t from, unsigned count,
                std::vector<FileStat> &out) {
        unsigned tail = *m_sqTail;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned index = tail & *m_sqMask;
            io_uring_sqe &sqe = m_sqeArray[index];
            std::memset(&sqe, 0, sizeof sqe);
            sqe.opcode = IORING_OP_STATX;
            sqe.fd = dirFd;
            sqe.addr = reinterpret_cast<quint64>(paths[from + i].c_str());
            sqe.len = STATX_INO | STATX_SIZE;
            sqe.off = reinterpret_cast<quint64>(&m_results[i]);
            sqe.statx_flags = 0; // follow links, as fstatat() does
            sqe.user_data = i;
            m_sqIndexes[index] = index;
            ++tail;
        }
        __atomic_store_n(m_sqTail, tail, __ATOMIC_RELEASE);

        unsigned submitted = 0;
        unsigned completed = 0;
        bool unsupported = false;
        while (completed < count) {
            const unsigned toSubmit = count - submitted;
            // The kernel waits for the completions only when it took every
            // request handed over; otherwise it returns at once.
            const long entered = ::syscall(__NR_io_uring_enter, m_fd, toSubmit, count - completed,
                                           IORING_ENTER_GETEVENTS, nullptr, 0);
            if (entered < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EBUSY)
                    continue;
                return submitted == completed ? Outcome::Unsupported : Outcome::Stuck;
            }
            submitted += unsigned(entered);
            unsigned head = *m_cqHead;
            const unsigned ready = __atomic_load_n(m_cqTail, __ATOMIC_ACQUIRE);
            for (; head != ready; ++head) {
                const io_uring_cqe &cqe = m_cqes[head & *m_cqMask];
                const auto i = std::size_t(cqe.user_data);
                FileStat &result = out[from + i];
                if (cqe.res == -EINVAL) {
                    unsupported = true;
                } else if (cqe.res < 0) {
                    result.error = -cqe.res;
                } else {
                    result.ok = true;
                    result.inode = m_results[i].stx_ino;
                    result.size = qint64(m_results[i].stx_size);
                }
                ++completed;
            }
            __atomic_store_n(m_cqHead, head, __ATOMIC_RELEASE);
        }
        return unsupported ? Outcome::Unsupported : Outcome::Done;
    }

    unsigned entries() const { return m_entries; }

private:
    Ring(int fd, const io_uring_params &params)
        : m_fd(fd), m_entries(std::min(params.sq_entries, batchSize)), m_results(m_entries) {
        m_sqRingBytes = params.sq_off.array + params.sq_entries * sizeof(quint32);
        m_cqRingBytes = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        const bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
        if (single)
            m_sqRingBytes = m_cqRingBytes = std::max(m_sqRingBytes, m_cqRingBytes);
        m_sqRing = ::mmap(nullptr, m_sqRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                          fd, IORING_OFF_SQ_RING);
        if (m_sqRing == MAP_FAILED)
            return;
        m_cqRing = single ? m_sqRing
                          : ::mmap(nullptr, m_cqRingBytes, PROT_READ | PROT_WRITE,
                                   MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_CQ_RING);
        m_sqesBytes = params.sq_entries * sizeof(io_uring_sqe);
        m_sqes = ::mmap(nullptr, m_sqesBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                        IORING_OFF_SQES);
        if (m_cqRing == MAP_FAILED || m_sqes == MAP_FAILED)
            return;
        m_sqTail = at<unsigned>(m_sqRing, params.sq_off.tail);
        m_sqMask = at<unsigned>(m_sqRing, params.sq_off.ring_mask);
        m_sqIndexes = at<unsigned>(m_sqRing, params.sq_off.array);
        m_cqHead = at<unsigned>(m_cqRing, params.cq_off.head);
        m_cqTail = at<unsigned>(m_cqRing, params.cq_off.tail);
        m_cqMask = at<unsigned>(m_cqRing, params.cq_off.ring_mask);
        m_cqes = at<io_uring_cqe>(m_cqRing, params.cq_off.cqes);
        m_sqeArray = static_cast<io_uring_sqe *>(m_sqes);
    }

    bool mapped() const { return m_sqeArray != nullptr; }

    int m_fd;
    unsigned m_entries;
    std::vector<struct statx> m_results;
    void *m_sqRing = MAP_FAILED;
    void *m_cqRing = MAP_FAILED;
    void *m_sqes = MAP_FAILED;
    std::size_t m_sqRingBytes = 0;
    std::size_t m_cqRingBytes = 0;
    std::size_t m_sqesBytes = 0;
    unsigned *m_sqTail = nullptr;
    unsigned *m_sqMask = nullptr;
    unsigned *m_sqIndexes = nullptr;
    unsigned *m_cqHead = nullptr;
    unsigned *m_cqTail = nullptr;
    unsigned *m_cqMask = nullptr;
    io_uring_cqe *m_cqes = nullptr;
    io_uring_sqe *m_sqeArray = nullptr;
};

BatchStat::BatchStat(Mode mode) : m_mode(mode) {}

BatchStat::~BatchStat() = default;

void BatchStat::setMode(Mode mode) {
    m_mode = mode;
    m_ringTried = false;
    m_ring.reset(); // nothing is outstanding between two stat() calls
}

void BatchStat::statOneByOne(int dirFd, const std::vector<std::string> &paths, std::size_t from,
                             std::vector<FileStat> &out) {
    for (std::size_t i = from; i < paths.size(); ++i)
        out[i] = plainStat(dirFd, paths[i].c_str());
}

void BatchStat::stat(int dirFd, const std::vector<std::string> &paths, std::vector<FileStat> &out) {
    out.assign(paths.size(), FileStat{});
    m_lastBatched = false;
    if (m_mode == Mode::Batched && !m_ringTried) {
        m_ringTried = true;
        m_ring = Ring::open();
    }
    std::size_t done = 0;
    while (m_ring && done < paths.size()) {
        const auto count = unsigned(std::min<std::size_t>(paths.size() - done, m_ring->entries()));
        switch (m_ring->run(dirFd, paths, done, count, out)) {
        case Ring::Outcome::Done:
            done += count;
            m_lastBatched = true;
            continue;
        case Ring::Outcome::Unsupported:
            m_ring.reset();
            break;
        case Ring::Outcome::Stuck:
            // Outstanding requests may still write into its buffers.
            (void)m_ring.release();
            break;
        }
        m_lastBatched = false;
        done = 0; // every path again, the same way
    }
    if (done < paths.size())
        statOneByOne(dirFd, paths, done, out);
}
