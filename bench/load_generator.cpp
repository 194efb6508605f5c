// Holds a known set of IPv4 sockets on loopback until it is stopped, so that a
// census of the machine has a fixed, known load to find.
//
// N worker processes (fork) each hold T listening TCP sockets, C connected TCP
// pairs (the client end and the accepted end, both in the same process) and U
// bound UDP sockets, all on 127.0.0.1. The parent prints one "ready" line when
// every worker holds its sockets, then waits for SIGTERM or SIGINT, or for the
// lifetime to run out, and takes the workers down with it. Workers also die on
// their own if the parent goes away.
//
//   kelvo-bench-load [-n processes] [-t listeners] [-c pairs] [-u udp]
//                    [-l lifetime-seconds]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Load {
    int processes = 300;
    int listeners = 4;
    int pairs = 3;
    int udp = 3;
    int lifetimeSeconds = 900;

    int socketsPerProcess() const { return listeners + 2 * pairs + udp; }
    // Local ports one worker takes: every listener and UDP socket, plus the
    // ephemeral port of each client end (accepted ends share the listener's).
    int portsPerProcess() const { return listeners + pairs + udp; }
};

volatile sig_atomic_t g_stop = 0;

void onStopSignal(int) {
    g_stop = 1;
}

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "kelvo-bench-load: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

int boundSocket(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    const sockaddr_in addr = loopback(0);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
        fail("bind");
    return fd;
}

// Opens every socket of one worker; exits on the first failure. The sockets
// stay open until the process ends.
void openWorkerSockets(const Load &load) {
    std::vector<int> listeners;
    for (int i = 0; i < load.listeners; ++i) {
        const int fd = boundSocket(SOCK_STREAM);
        if (::listen(fd, load.pairs + 4) != 0)
            fail("listen");
        listeners.push_back(fd);
    }
    if (load.pairs > 0) {
        // Pairs connect to the first listener; without one they get their own.
        int target = listeners.empty() ? -1 : listeners.front();
        if (target < 0) {
            target = boundSocket(SOCK_STREAM);
            if (::listen(target, load.pairs + 4) != 0)
                fail("listen");
        }
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(target, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            fail("getsockname");
        for (int i = 0; i < load.pairs; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0)
                fail("socket");
            if (::connect(client, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
                fail("connect");
            if (::accept4(target, nullptr, nullptr, SOCK_CLOEXEC) < 0)
                fail("accept");
        }
        if (listeners.empty())
            ::close(target);
    }
    for (int i = 0; i < load.udp; ++i)
        boundSocket(SOCK_DGRAM);
}

[[noreturn]] void runWorker(const Load &load, int readyFd, pid_t parent) {
    // Die with the parent, even if it is killed without a chance to clean up.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        std::_Exit(1);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_IGN); // a terminal's Ctrl-C goes through the parent
    openWorkerSockets(load);
    const char ok = 1;
    if (::write(readyFd, &ok, 1) != 1)
        std::_Exit(1);
    ::close(readyFd);
    for (;;)
        ::pause();
}

bool parseCount(const char *text, int low, int high, int &out) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

void usage() {
    std::fprintf(stderr, "usage: kelvo-bench-load [-n processes] [-t listeners] [-c pairs] "
                         "[-u udp] [-l lifetime-seconds]\n");
    std::exit(2);
}

Load parseArguments(int argc, char **argv) {
    Load load;
    int opt;
    while ((opt = ::getopt(argc, argv, "n:t:c:u:l:h")) != -1) {
        bool ok = false;
        switch (opt) {
        case 'n':
            ok = parseCount(optarg, 1, 100000, load.processes);
            break;
        case 't':
            ok = parseCount(optarg, 0, 10000, load.listeners);
            break;
        case 'c':
            ok = parseCount(optarg, 0, 10000, load.pairs);
            break;
        case 'u':
            ok = parseCount(optarg, 0, 10000, load.udp);
            break;
        case 'l':
            ok = parseCount(optarg, 1, 7 * 24 * 3600, load.lifetimeSeconds);
            break;
        default:
            break;
        }
        if (!ok)
            usage();
    }
    if (optind != argc)
        usage();
    return load;
}

// Refuses a load the machine cannot hold before any worker starts: the
// per-process file limit, the process limit and the ephemeral port range.
bool checkLimits(const Load &load) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // stdin/out/err, the ready pipe and a few spare.
    const rlim_t filesNeeded = static_cast<rlim_t>(load.socketsPerProcess()) + 8;
    if (files.rlim_cur < filesNeeded && files.rlim_max >= filesNeeded) {
        files.rlim_cur = filesNeeded;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < filesNeeded) {
        std::fprintf(stderr,
                     "kelvo-bench-load: %llu sockets per process exceed the file limit %llu\n",
                     static_cast<unsigned long long>(load.socketsPerProcess()),
                     static_cast<unsigned long long>(files.rlim_cur));
        return false;
    }

    rlimit procs{};
    ::getrlimit(RLIMIT_NPROC, &procs);
    if (procs.rlim_cur != RLIM_INFINITY &&
        procs.rlim_cur < static_cast<rlim_t>(load.processes) + 64) {
        std::fprintf(stderr, "kelvo-bench-load: %d processes come too close to the limit %llu\n",
                     load.processes, static_cast<unsigned long long>(procs.rlim_cur));
        return false;
    }

    int low = 32768, high = 60999;
    if (FILE *range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%d %d", &low, &high) != 2) {
            low = 32768;
            high = 60999;
        }
        std::fclose(range);
    }
    const long portsNeeded = static_cast<long>(load.processes) * load.portsPerProcess();
    const long portsThere = high - low + 1;
    // Leave a quarter of the range to the rest of the machine.
    if (portsNeeded > portsThere * 3 / 4) {
        std::fprintf(stderr,
                     "kelvo-bench-load: %ld ports needed, the ephemeral range %d-%d has %ld\n",
                     portsNeeded, low, high, portsThere);
        return false;
    }
    return true;
}

void stopWorkers(const std::vector<pid_t> &workers) {
    for (pid_t pid : workers)
        ::kill(pid, SIGTERM);
    for (pid_t pid : workers)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
}

} // namespace

int main(int argc, char **argv) {
    const Load load = parseArguments(argc, argv);
    if (!checkLimits(load))
        return 1;

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(static_cast<unsigned>(load.lifetimeSeconds));

    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        fail("pipe");
    const pid_t parent = ::getpid();
    std::vector<pid_t> workers;
    workers.reserve(static_cast<size_t>(load.processes));
    for (int i = 0; i < load.processes && !g_stop; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            std::fprintf(stderr, "kelvo-bench-load: fork: %s\n", std::strerror(errno));
            stopWorkers(workers);
            return 1;
        }
        if (pid == 0) {
            ::close(ready[0]);
            runWorker(load, ready[1], parent);
        }
        workers.push_back(pid);
    }
    ::close(ready[1]);

    // Every worker writes one byte once its sockets are open. A worker that
    // fails exits instead, and the pipe reaches its end early.
    int readyCount = 0;
    while (readyCount < static_cast<int>(workers.size()) && !g_stop) {
        char buffer[256];
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        if (got > 0)
            readyCount += static_cast<int>(got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(ready[0]);
    if (readyCount != load.processes) {
        if (!g_stop)
            std::fprintf(stderr, "kelvo-bench-load: only %d of %d workers got their sockets\n",
                         readyCount, load.processes);
        stopWorkers(workers);
        return 1;
    }

    std::printf("ready: %d processes, %d TCP and %d UDP sockets on 127.0.0.1, parent %d\n",
                load.processes, load.processes * (load.listeners + 2 * load.pairs),
                load.processes * load.udp, static_cast<int>(parent));
    std::fflush(stdout);

    // Wait with the stop signals blocked outside sigsuspend, so that one
    // arriving between the test and the wait is not lost.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGALRM);
    ::sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGALRM);
    while (!g_stop)
        ::sigsuspend(&waitMask);
    stopWorkers(workers);
    return 0;
}
