#pragma once

// Counts the system calls one thread of this process makes over a stretch of
// its work, without any outside tool: a forked helper traces the thread
// (ptrace, stopping it at each system call entry) between start() and stop().
// The tracing slows the thread down a lot, so nothing timed may run while it
// counts. One counter may count many stretches: its helper stays the same
// process throughout, so that what is counted does not find a new process
// (with descriptors to read) in each stretch.

#include <array>
#include <cstdint>
#include <string>
#include <sys/types.h>

class SyscallCounter {
public:
    // System call numbers above this are counted together in the last slot.
    static constexpr int maxNumber = 511;
    using Counts = std::array<std::uint64_t, maxNumber + 1>;

    SyscallCounter() = default;
    ~SyscallCounter();
    SyscallCounter(const SyscallCounter &) = delete;
    SyscallCounter &operator=(const SyscallCounter &) = delete;

    // Starts counting the calls of the calling thread (the same thread each
    // time); false (with a reason) when it cannot be traced here (no ptrace
    // allowed, say).
    bool start(std::string *error);
    // Ends counting and returns the calls made since start() by number,
    // including the one call stop() makes itself to end it. False when the
    // tracer failed on the way.
    bool stop(Counts &counts, std::string *error);

    // "openat", "readlinkat" and the like for the calls a census makes; the
    // number as text for any other.
    static std::string name(int number);

private:
    bool launch(std::string *error);

    pid_t m_thread = -1;
    pid_t m_tracer = -1;
    int m_command = -1; // write end: tells the tracer to let go
    int m_result = -1;  // read end: "attached", then the counts
};
