/*
 * Turns a shape into directories, one-line files, symlinks and two socket tables. The tree is made
 * top down: first the directories and interfaces, then the processes one by one, each adding its
 * links on disk and its rows to two strings that are written last. A single Writer makes the
 * system calls that create things and holds the error text, and each step hands false upwards at
 * the first failure, leaving what already exists in place. The TCP and UDP split comes from the
 * same function that callers use for their expected counts, so the two agree.
 */
#include "fixture_tree.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// 127.0.0.1 as the kernel prints it: the network-order value in hex.
constexpr unsigned kLoopbackHex = 0x0100007FU;

const char kTcpHeader[] = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                          "retrnsmt   uid  timeout inode\n";
const char kUdpHeader[] = "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                          "retrnsmt   uid  timeout inode ref pointer drops\n";

// Kernel TCP state numbers as proc/net/tcp shows them.
constexpr int kLinuxEstablished = 0x01;
constexpr int kLinuxListen = 0x0A;

class Writer {
public:
    // The pointer is kept, not the string, so the string must outlive the Writer. Null is allowed
    // and drops the message.
    explicit Writer(std::string *error) : m_error(error) {}

    // Makes one level only, so callers create parents first. A directory that is already there
    // counts as success.
    bool dir(const std::string &path) {
        if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
            return true;
        return failed("mkdir", path);
    }

    bool file(const std::string &path, const std::string &content) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return failed("open", path);
        size_t done = 0;
        // write may take fewer bytes than asked, so each round goes on from where the last one
        // stopped. Empty content skips the loop and leaves an empty file.
        while (done < content.size()) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n <= 0) {
                ::close(fd);
                return failed("write", path);
            }
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        return true;
    }

    // The target is stored as text and need not exist. Unlike dir and file, this fails when the
    // path is already taken.
    bool link(const std::string &target, const std::string &path) {
        if (::symlink(target.c_str(), path.c_str()) == 0)
            return true;
        return failed("symlink", path);
    }

private:
    // Returns false so that a caller can report and give up in one statement.
    bool failed(const char *what, const std::string &path) {
        if (m_error)
            *m_error = std::string(what) + " " + path + ": " + std::strerror(errno);
        return false;
    }

    std::string *m_error;
};

// The attribute lets the compiler check the arguments against the format; it sits on a separate
// declaration because GCC does not accept it there on a definition.
void appendf(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

void appendf(std::string &out, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, so the append below caps it: a
    // 300-character row adds its first 255 characters. A negative result adds nothing.
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out.append(line,
                   static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

bool writeInterface(Writer &w, const std::string &net, const char *name, int type,
                    unsigned long long rx, unsigned long long tx) {
    const std::string base = net + "/" + name;
    // The chain stops at the first failure, and each directory comes before the files in it. Type
    // 772, passed for lo, gets no device link; eth0 gets one whose target the tree does not
    // contain.
    return w.dir(base) && w.file(base + "/type", std::to_string(type) + "\n") &&
           w.file(base + "/operstate", "up\n") && w.file(base + "/flags", "0x1003\n") &&
           w.dir(base + "/statistics") &&
           w.file(base + "/statistics/rx_bytes", std::to_string(rx) + "\n") &&
           w.file(base + "/statistics/tx_bytes", std::to_string(tx) + "\n") &&
           (type == 772 || w.link("../../../devices/pci0000:00/0000:00:1f.6", base + "/device"));
}

} // namespace

FixtureExpectation fixtureExpectation(const FixtureShape &shape) {
    FixtureExpectation e;
    // Integer division rounds down and TCP takes the rest, so the two always add up: 10 sockets
    // give 3 UDP and 7 TCP, and 3 sockets give 0 and 3.
    e.udpPerProcess = shape.socketsPerProcess * 3 / 10;
    e.tcpPerProcess = shape.socketsPerProcess - e.udpPerProcess;
    return e;
}

// Pads to five digits, so 7 becomes fixture-app-00007; a larger index just grows wider.
std::string fixtureProcessName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "fixture-app-%05d", index);
    return name;
}

bool writeFixtureTree(const std::string &root, const FixtureShape &shape, std::string *error) {
    Writer w(error);
    const std::string proc = root + "/proc";
    const std::string net = root + "/sys/class/net";
    if (!w.dir(proc) || !w.dir(proc + "/net") || !w.dir(root + "/sys") ||
        !w.dir(root + "/sys/class") || !w.dir(net))
        return false;
    if (!writeInterface(w, net, "lo", 772, 5000000, 5000000) ||
        !writeInterface(w, net, "eth0", 1, 123456789, 23456789))
        return false;

    const FixtureExpectation mix = fixtureExpectation(shape);
    std::string tcp = kTcpHeader;
    std::string udp = kUdpHeader;
    // The cast comes first so that the product is computed in size_t rather than int. The row size
    // is an estimate; a low one would only cost reallocations.
    tcp.reserve(tcp.size() + static_cast<size_t>(shape.processes) * mix.tcpPerProcess * 160);
    udp.reserve(udp.size() + static_cast<size_t>(shape.processes) * mix.udpPerProcess * 140);
    unsigned long long inode = 100000;
    unsigned port = 20000;
    int tcpRow = 0;
    int udpRow = 0;

    for (int p = 0; p < shape.processes; ++p) {
        const std::string name = fixtureProcessName(p);
        const std::string dir = proc + "/" + std::to_string(shape.firstPid + p);
        if (!w.dir(dir) || !w.file(dir + "/comm", name + "\n") ||
            !w.link("/opt/kelvo-fixture/bin/" + name, dir + "/exe") || !w.dir(dir + "/fd"))
            return false;
        for (int s = 0; s < shape.socketsPerProcess; ++s) {
            ++inode;
            // Ports run up to 60000 and then restart at 20000, so they repeat in large trees. The
            // inode never does, and it is what ties a table row to its fd link.
            port = port >= 60000 ? 20000 : port + 1;
            if (s < mix.tcpPerProcess) {
                // The first TCP socket of a process listens; the others are
                // connections to another loopback port.
                const bool listening = s == 0;
                // With the default shape, the first process listens on 20001 (4E21) with a zero
                // remote end and state 0A. Its socket s = 3 has local port 20004 (4E24), remote
                // port 40003 (9C43) and state 01. The inode must stay the tenth field, as in the
                // header.
                appendf(tcp,
                        "%4d: %08X:%04X %08X:%04X %02X 00000000:00000000 00:00000000 "
                        "00000000  1000        0 %llu 1 0000000000000000 100 0 0 10 0\n",
                        tcpRow++, kLoopbackHex, port, listening ? 0U : kLoopbackHex,
                        listening ? 0U : 40000U + static_cast<unsigned>(s),
                        listening ? kLinuxListen : kLinuxEstablished, inode);
            } else {
                appendf(udp,
                        "%5d: %08X:%04X 00000000:0000 07 00000000:00000000 00:00000000 "
                        "00000000  1000        0 %llu 2 0000000000000000 0\n",
                        udpRow++, kLoopbackHex, port, inode);
            }
            // Numbering starts at 3, after the usual standard streams, which get no links here.
            if (!w.link("socket:[" + std::to_string(inode) + "]",
                        dir + "/fd/" + std::to_string(3 + s)))
                return false;
        }
    }
    // The tables can only be written now, since every process adds rows to them.
    return w.file(proc + "/net/tcp", tcp) && w.file(proc + "/net/udp", udp);
}

// FTW_DEPTH visits a directory after its contents, so it is empty when removed. FTW_PHYS keeps the
// walk from following symlinks, so the links go and their targets stay.
void removeFixtureTree(const std::string &root) {
    ::nftw(
        root.c_str(),
        [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }, 64,
        FTW_DEPTH | FTW_PHYS);
}
