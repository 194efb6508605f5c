#include "syscall_counter.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Moves all `size` bytes through `fd` (reading when `in`), across
// interruptions and short transfers; false on an error or end of file.
bool transferAll(int fd, void *data, std::size_t size, bool in) {
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = in ? ::read(fd, bytes, size) : ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void *data, std::size_t size) {
    return transferAll(fd, const_cast<void *>(data), size, false);
}

bool readAll(int fd, void *data, std::size_t size) {
    return transferAll(fd, data, size, true);
}

// The tracer: for each 'a' on `command`, attaches to `thread`, says so, then
// counts each system call entry until it finds the stop byte on `command` at
// one of them, lets go and reports; it ends when `command` is closed. It
// stays the same process from one count to the next, so a census in the
// stretch counted meets no process that is new each time. Runs in a forked
// child of a threaded program, so it allocates nothing.
[[noreturn]] void trace(pid_t thread, int command, int result) {
    static SyscallCounter::Counts counts;
    for (;;) {
        pollfd wait{command, POLLIN, 0};
        char status = 0;
        if (::poll(&wait, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            ::_exit(1);
        }
        if (::read(command, &status, 1) != 1)
            ::_exit(0); // closed: the counter is gone
        if (status != 'a')
            continue;
        counts.fill(0);
        if (::ptrace(PTRACE_SEIZE, thread, nullptr, PTRACE_O_TRACESYSGOOD) != 0 ||
            ::ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0) {
            status = 'e';
            writeAll(result, &status, 1);
            ::_exit(1);
        }
        int wstatus = 0;
        while (::waitpid(thread, &wstatus, __WALL) < 0 && errno == EINTR) {
        }
        status = 'r';
        writeAll(result, &status, 1);
        ::ptrace(PTRACE_SYSCALL, thread, nullptr, nullptr);
        for (bool counting = true; counting;) {
            if (::waitpid(thread, &wstatus, __WALL) < 0) {
                if (errno == EINTR)
                    continue;
                ::_exit(1);
            }
            if (WIFEXITED(wstatus) || WIFSIGNALED(wstatus))
                ::_exit(1);
            if (!WIFSTOPPED(wstatus))
                continue;
            const int signal = WSTOPSIG(wstatus);
            long inject = 0;
            if (signal == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info{};
                if (::ptrace(PTRACE_GET_SYSCALL_INFO, thread, sizeof info, &info) > 0 &&
                    info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    char byte = 0;
                    if (::read(command, &byte, 1) == 1) {
                        ::ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
                        writeAll(result, counts.data(), sizeof counts);
                        counting = false;
                        continue;
                    }
                    const auto number = info.entry.nr;
                    ++counts[number < SyscallCounter::maxNumber
                                 ? std::size_t(number)
                                 : std::size_t(SyscallCounter::maxNumber)];
                }
            } else if ((wstatus >> 16) == 0) {
                inject = signal; // a signal on its way to the thread: deliver it
            }
            ::ptrace(PTRACE_SYSCALL, thread, nullptr, reinterpret_cast<void *>(inject));
        }
    }
}

} // namespace

SyscallCounter::~SyscallCounter() {
    // A closed command pipe ends the tracer.
    if (m_command >= 0)
        ::close(m_command);
    if (m_result >= 0)
        ::close(m_result);
    if (m_tracer > 0)
        ::waitpid(m_tracer, nullptr, 0);
}

bool SyscallCounter::launch(std::string *error) {
    int command[2];
    int result[2];
    if (::pipe2(command, O_CLOEXEC) != 0)
        return *error = std::strerror(errno), false;
    if (::pipe2(result, O_CLOEXEC) != 0) {
        ::close(command[0]);
        ::close(command[1]);
        return *error = std::strerror(errno), false;
    }
    // The tracer polls for the stop byte; it must never block on it.
    ::fcntl(command[0], F_SETFL, O_NONBLOCK);
    m_thread = pid_t(::syscall(SYS_gettid));
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(command[1]);
        ::close(result[0]);
        trace(m_thread, command[0], result[1]);
    }
    ::close(command[0]);
    ::close(result[1]);
    m_command = command[1];
    m_result = result[0];
    if (child < 0)
        return *error = std::strerror(errno), false;
    m_tracer = child;
    // Where Yama restricts tracing to ancestors, allow this one child.
    ::prctl(PR_SET_PTRACER, child, 0, 0, 0);
    return true;
}

bool SyscallCounter::start(std::string *error) {
    if (m_tracer < 0 && !launch(error))
        return false;
    if (pid_t(::syscall(SYS_gettid)) != m_thread) {
        *error = "a counter counts the thread that made it";
        return false;
    }
    const char attach = 'a';
    char status = 0;
    if (!writeAll(m_command, &attach, 1) || !readAll(m_result, &status, 1) || status != 'r') {
        *error = "the thread could not be traced (ptrace not allowed here?)";
        return false;
    }
    return true;
}

bool SyscallCounter::stop(Counts &counts, std::string *error) {
    const char byte = 's';
    // The tracer sees the byte at the next call entry, the read below, and
    // lets go of this thread before the read goes on.
    const bool ok =
        writeAll(m_command, &byte, 1) && readAll(m_result, counts.data(), sizeof counts);
    if (!ok)
        *error = "the tracer ended before it reported";
    return ok;
}

std::string SyscallCounter::name(int number) {
    struct Known {
        int number;
        const char *name;
    };
    static const Known known[] = {
        {SYS_read, "read"},
        {SYS_write, "write"},
        {SYS_openat, "openat"},
        {SYS_close, "close"},
        {SYS_newfstatat, "newfstatat"},
        {SYS_fstat, "fstat"},
        {SYS_statx, "statx"},
        {SYS_readlinkat, "readlinkat"},
        {SYS_getdents64, "getdents64"},
        {SYS_lseek, "lseek"},
        {SYS_pread64, "pread64"},
        {SYS_socket, "socket"},
        {SYS_sendto, "sendto"},
        {SYS_recvmsg, "recvmsg"},
        {SYS_recvmmsg, "recvmmsg"},
        {SYS_io_uring_enter, "io_uring_enter"},
        {SYS_recvfrom, "recvfrom"},
        {SYS_fstatfs, "fstatfs"},
        {SYS_getpid, "getpid"},
        {SYS_poll, "poll"},
        {SYS_ppoll, "ppoll"},
        {SYS_futex, "futex"},
        {SYS_mmap, "mmap"},
        {SYS_munmap, "munmap"},
        {SYS_brk, "brk"},
        {SYS_mprotect, "mprotect"},
        {SYS_rename, "rename"},
        {SYS_renameat2, "renameat2"},
        {SYS_fsync, "fsync"},
        {SYS_fdatasync, "fdatasync"},
        {SYS_flock, "flock"},
        {SYS_fcntl, "fcntl"},
        {SYS_unlink, "unlink"},
        {SYS_unlinkat, "unlinkat"},
        {SYS_clock_gettime, "clock_gettime"},
    };
    for (const Known &k : known)
        if (k.number == number)
            return k.name;
    return number == maxNumber ? "other" : "nr " + std::to_string(number);
}
