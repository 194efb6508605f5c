// Socket owners on the running system while this test changes who holds its
// own sockets between censuses: the owners carried from one census to the
// next must always be what a fresh walk over every process finds. Also the
// kernel's socket diagnostics against the proc table for the same sockets.

#include "monitor/network_snapshot.h"
#include "monitor/network_snapshot_linux.h"
#include "monitor/procfs_parsers_linux.h"
#include "monitor/sock_diag_linux.h"

#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

const quint32 loopback = htonl(INADDR_LOOPBACK);
const quint32 ownPid = static_cast<quint32>(::getpid());

// A TCP listener on 127.0.0.1 with an ephemeral port; closed on destruction.
struct Listener {
    int fd = -1;
    quint32 port = 0; // network order, as the rows hold it

    Listener() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = loopback;
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port = address.sin_port;
    }
    ~Listener() {
        if (fd >= 0)
            ::close(fd);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
};

// A child process that holds whatever descriptors it inherited until it is
// told to end.
struct Holder {
    pid_t pid = -1;
    int release = -1;

    Holder() {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[1]);
            char byte;
            while (::read(pipeFds[0], &byte, 1) < 0) {
            }
            ::_exit(0);
        }
        ::close(pipeFds[0]);
        release = pipeFds[1];
    }
    ~Holder() {
        if (release >= 0)
            ::close(release); // the child's read ends
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;
};

// The owner the TCP table of `source` gives the listener on `port`; 0 when
// not listed.
quint32 ownerIn(NetworkSnapshotSource &source, quint32 port) {
    for (const TcpSocketRow &row : source.readTcpTable())
        if (row.localAddress == loopback && row.localPort == port && row.state == TcpListen)
            return row.pid;
    return 0;
}

// The same from a walk over every process, remembering nothing.
quint32 freshOwnerOf(quint32 port) {
    LinuxSnapshotSource fresh(QStringLiteral("/"), LinuxSnapshotSource::OwnerWalk::Fresh);
    return ownerIn(fresh, port);
}

// Replaces descriptor `fd` by /dev/null in place: the number of open
// descriptors stays the same.
bool replaceByNull(int fd) {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const bool ok = null >= 0 && ::dup2(null, fd) == fd;
    if (null >= 0)
        ::close(null);
    return ok;
}

quint64 inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? quint64(st.st_ino) : 0;
}

// The size of this process's fd folder: the number of its descriptors from
// Linux 6.2 on, numbers taken but not yet filled included; 0 before.
qint64 openDescriptors() {
    struct stat st {};
    return ::stat("/proc/self/fd", &st) == 0 ? qint64(st.st_size) : 0;
}

QVector<ProcSocketLine> procLines(const char *table) {
    QFile file(QStringLiteral("/proc/net/") + QLatin1String(table));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    return parseSocketTable(std::string_view(text.constData(), std::size_t(text.size())));
}

} // namespace

// The ways the live source remembers owners: as this kernel allows (fd
// folders that count their descriptors, from Linux 6.2 on, where the test
// runs), and as on an older kernel, whose fd folders are listed to count them.
void addWalks() {
    QTest::addColumn<bool>("olderKernel");
}
void addWalkRows(const char *what) {
    QTest::addRow("%s, this kernel", what) << false;
    QTest::addRow("%s, a kernel before 6.2", what) << true;
}

class LiveSocketOwnersTest : public QObject {
    Q_OBJECT
    // The live source, remembering owners from one census to the next.
    std::unique_ptr<LinuxSnapshotSource> live;
    quint32 ownerOf(quint32 port) { return ownerIn(*live, port); }
    void startLive() {
        QFETCH(bool, olderKernel);
        live = std::make_unique<LinuxSnapshotSource>();
        if (olderKernel)
            live->owners().folderSizeCounts = [](int) { return false; };
    }

private slots:
    void cleanup() { live.reset(); }

    void socketOpenedBetweenCensuses_data() {
        addWalks();
        addWalkRows("opened");
    }
    void socketOpenedBetweenCensuses() {
        startLive();
        live->readTcpTable(); // something to carry over
        Listener listener;
        QVERIFY(listener.port != 0);
        QCOMPARE(ownerOf(listener.port), ownPid);
        QCOMPARE(freshOwnerOf(listener.port), ownPid);
        // Remembered, not walked afresh every time.
        QVERIFY(live->owners().completeReads() > 0);
    }

    void socketReplacedKeepingTheCount_data() {
        addWalks();
        addWalkRows("replaced");
    }
    void socketReplacedKeepingTheCount() {
        startLive();
        auto first = std::make_unique<Listener>();
        QVERIFY(first->port != 0);
        QCOMPARE(ownerOf(first->port), ownPid);
        const quint32 firstPort = first->port;
        first.reset();
        Listener second; // most likely in the descriptor number just freed
        QVERIFY(second.port != 0);
        QCOMPARE(ownerOf(second.port), ownPid);
        QCOMPARE(ownerOf(firstPort), 0u);
    }

    // A child inherits the listener; then this process lets go of it, by
    // closing it (one descriptor fewer) or by putting another file in its
    // place (as many as before), before or after a census saw the child.
    void ownerChangesToTheChild_data() {
        addWalks();
        QTest::addColumn<bool>("censusBeforeDrop");
        QTest::addColumn<bool>("inPlace");
        for (bool older : {false, true}) {
            const char *how = older ? "a kernel before 6.2" : "this kernel";
            QTest::addRow("closed, child seen before, %s", how) << older << true << false;
            QTest::addRow("closed, child not yet seen, %s", how) << older << false << false;
            QTest::addRow("replaced in place, child seen before, %s", how) << older << true << true;
            QTest::addRow("replaced in place, child not yet seen, %s", how)
                << older << false << true;
        }
    }
    void ownerChangesToTheChild() {
        startLive();
        QFETCH(bool, censusBeforeDrop);
        QFETCH(bool, inPlace);
        Listener listener;
        QVERIFY(listener.port != 0);
        QCOMPARE(ownerOf(listener.port), ownPid);

        Holder child;
        QVERIFY(child.pid > 0);
        if (censusBeforeDrop)
            QCOMPARE(ownerOf(listener.port), ownPid); // the lower pid of the two
        if (inPlace) {
            QVERIFY(replaceByNull(listener.fd));
        } else {
            ::close(listener.fd);
            listener.fd = -1;
        }
        QCOMPARE(ownerOf(listener.port), quint32(child.pid));
        QCOMPARE(freshOwnerOf(listener.port), quint32(child.pid));
    }

    // A socket at a descriptor number that a walk reading the numbers in
    // turn reaches late or not at all: far beyond the others, beyond more
    // gaps than it reads through, or behind a number that is taken but not
    // yet filled (a thread blocked in accept(), counted in the folder's size
    // though no link shows it). Seen by a complete read (the first census),
    // and by a census after one that saw this process without it.
    void socketAtAnUnusualNumber_data() {
        addWalks();
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("seenBefore");
        for (bool older : {false, true})
            for (bool seen : {false, true})
                for (const char *layout : {"far beyond", "beyond many gaps", "behind an accept"})
                    QTest::addRow("%s, %s, %s", layout, seen ? "seen before" : "first census",
                                  older ? "a kernel before 6.2" : "this kernel")
                        << older << QString::fromLatin1(layout) << seen;
    }
    void socketAtAnUnusualNumber() {
        startLive();
        QFETCH(QString, layout);
        QFETCH(bool, seenBefore);
        if (seenBefore)
            live->readTcpTable();

        std::vector<int> gaps;
        Listener listener;
        Listener accepting;
        QVERIFY(listener.port != 0 && accepting.port != 0);
        // A thread blocked in accept() on `accepting`, ended on the way out
        // however the test ends.
        struct Acceptor {
            const Listener &on;
            std::thread thread;
            ~Acceptor() {
                if (thread.joinable()) {
                    ::shutdown(on.fd, SHUT_RDWR); // ends the accept()
                    thread.join();
                }
            }
        } acceptor{accepting, {}};
        // The listener moved to the lowest free number from `lowest` on.
        auto moveFrom = [&](int lowest) {
            const int moved = ::fcntl(listener.fd, F_DUPFD_CLOEXEC, lowest);
            if (moved < lowest)
                return false;
            ::close(listener.fd);
            listener.fd = moved;
            return true;
        };
        if (layout == QLatin1String("far beyond")) {
            rlimit limit{};
            QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
            QVERIFY(moveFrom(int(std::min<rlim_t>(limit.rlim_cur, 1024) - 32)));
        } else if (layout == QLatin1String("beyond many gaps")) {
            // Every other number of twenty free: ten gaps before the socket.
            for (int i = 0; i < 20; ++i)
                gaps.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            QVERIFY(moveFrom(gaps.back() + 1));
            for (std::size_t i = 0; i < gaps.size(); i += 2)
                ::close(gaps[i]);
        } else {
            const qint64 before = openDescriptors();
            acceptor.thread = std::thread([&] {
                const int taken = ::accept4(accepting.fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (taken >= 0)
                    ::close(taken);
            });
            // Into accept(), which takes the lowest free number: the folder's
            // size counts it (from Linux 6.2; before, a moment is all there is).
            QTRY_VERIFY_WITH_TIMEOUT(before == 0 || openDescriptors() > before, 2000);
            if (before == 0)
                QTest::qWait(50);
            const int after = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(moveFrom(after + 8));
            ::close(after);
        }

        const quint32 owner = ownerOf(listener.port);
        const quint32 fresh = freshOwnerOf(listener.port);
        for (std::size_t i = 1; i < gaps.size(); i += 2)
            ::close(gaps[i]);
        QCOMPARE(owner, ownPid);
        QCOMPARE(fresh, ownPid);
    }

    // Inodes of a dump in order; a socket seen twice is kept where it was
    // first seen, rows without an inode are all kept.
    void repeatedSocketsKeptOnce_data() {
        QTest::addColumn<QList<quint64>>("dumped");
        QTest::addColumn<QList<quint64>>("kept");
        using Inodes = QList<quint64>;
        QTest::newRow("none repeated") << Inodes{5, 3, 9} << Inodes{5, 3, 9};
        QTest::newRow("one repeated") << Inodes{5, 3, 5, 9} << Inodes{5, 3, 9};
        QTest::newRow("time-wait rows") << Inodes{0, 4, 0, 4} << Inodes{0, 4, 0};
        QTest::newRow("empty") << Inodes{} << Inodes{};
    }
    void repeatedSocketsKeptOnce() {
        QFETCH(QList<quint64>, dumped);
        QFETCH(QList<quint64>, kept);
        QVector<ProcSocketLine> lines;
        for (int i = 0; i < dumped.size(); ++i) {
            ProcSocketLine line;
            line.inode = dumped[i];
            line.localPort = quint32(i); // tells the copies apart
            lines.append(line);
        }
        dropRepeatedSockets(lines);
        QList<quint64> got;
        for (const ProcSocketLine &line : lines)
            got.append(line.inode);
        QCOMPARE(got, kept);
        if (dumped == QList<quint64>{5, 3, 5, 9})
            QCOMPARE(lines[0].localPort, 0u); // the first 5, not the second
    }

    // The socket diagnostics give the rows of the proc table: the same
    // addresses, ports, state and inode for each of this test's sockets.
    void diagnosticsAgreeWithTheProcTable_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("tcp") << int(SOCK_STREAM);
        QTest::newRow("udp") << int(SOCK_DGRAM);
    }
    void diagnosticsAgreeWithTheProcTable() {
        QFETCH(int, type);
        const bool tcp = type == SOCK_STREAM;
        // A listener, a connection to it and the accepted end; or one UDP socket.
        std::vector<int> fds;
        const int first = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = loopback;
        socklen_t length = sizeof address;
        QCOMPARE(::bind(first, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::getsockname(first, reinterpret_cast<sockaddr *>(&address), &length), 0);
        fds.push_back(first);
        if (tcp) {
            QCOMPARE(::listen(first, 4), 0);
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QCOMPARE(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            fds.push_back(client);
            fds.push_back(::accept4(first, nullptr, nullptr, SOCK_CLOEXEC));
        }

        QVector<ProcSocketLine> diag;
        QVERIFY(readSockDiagTable(tcp ? IPPROTO_TCP : IPPROTO_UDP, diag));
        const QVector<ProcSocketLine> proc = procLines(tcp ? "tcp" : "udp");
        auto find = [](const QVector<ProcSocketLine> &lines, quint64 inode) {
            for (const ProcSocketLine &line : lines)
                if (line.inode == inode)
                    return line;
            return ProcSocketLine{};
        };
        for (int fd : fds) {
            const quint64 inode = inodeOf(fd);
            QVERIFY(inode != 0);
            const ProcSocketLine a = find(diag, inode);
            const ProcSocketLine b = find(proc, inode);
            QCOMPARE(a.inode, inode);
            QCOMPARE(b.inode, inode);
            QCOMPARE(a.localAddress, b.localAddress);
            QCOMPARE(a.localPort, b.localPort);
            QCOMPARE(a.remoteAddress, b.remoteAddress);
            QCOMPARE(a.remotePort, b.remotePort);
            QCOMPARE(a.kernelState, b.kernelState);
            QCOMPARE(a.localAddress, loopback);
        }
        for (int fd : fds)
            ::close(fd);
    }
};

QTEST_GUILESS_MAIN(LiveSocketOwnersTest)
#include "test_live_socket_owners.moc"
