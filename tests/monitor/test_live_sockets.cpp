// The snapshot source on the running system, checked against sockets this
// test opens itself on the loopback address.

#include "fixtures.h"

#include "monitor/census.h"
#include "monitor/network_snapshot.h"
#include "monitor/network_snapshot_linux.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An IPv4 socket on 127.0.0.1 with an ephemeral port, closed on destruction.
struct LoopbackSocket {
    int fd = -1;
    // Stays 0 when any step of the setup failed, so each test checks it before using the socket.
    quint32 port = 0; // network order, as the snapshot rows hold it

    // Binding with sin_port left at 0 makes the kernel pick a free port, which getsockname() then
    // reads back. On a failure the constructor returns early, and a descriptor already opened is
    // still closed by the destructor.
    explicit LoopbackSocket(int type) : fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        // Kept without ntohs(), so it compares directly with a row's localPort.
        port = address.sin_port;
    }
    ~LoopbackSocket() {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time, by then perhaps another socket's
    // number.
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;
};

const quint32 loopback = htonl(INADDR_LOOPBACK);
const quint32 ownPid = static_cast<quint32>(::getpid());

} // namespace

class LiveSocketsTest : public QObject {
    Q_OBJECT
private slots:
    // Opens a listener, a client connected to it and a socket that is only bound, then looks for
    // their rows in one reading of the table. The checks inside the loop run only for rows that
    // match, so the two flags are what makes a missing row fail.
    void findsOwnTcpListenerAndConnection() {
        LoopbackSocket listener(SOCK_STREAM);
        QVERIFY(listener.port != 0);
        QCOMPARE(::listen(listener.fd, 4), 0);

        // Bound before connecting, so the client's port is known and its row can be told from
        // others.
        LoopbackSocket client(SOCK_STREAM);
        QVERIFY(client.port != 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = loopback;
        // Already in network order, so no htons(); the value came from a 16-bit field and the cast
        // loses nothing.
        target.sin_port = static_cast<in_port_t>(listener.port);
        // Succeeds without an accept(): the kernel completes the handshake and queues the
        // connection in the listener's backlog.
        QCOMPARE(::connect(client.fd, reinterpret_cast<sockaddr *>(&target), sizeof target), 0);
        // Bound, never listening nor connected: the proc table does not list
        // such a socket, and neither does the census.
        LoopbackSocket bound(SOCK_STREAM);
        QVERIFY(bound.port != 0);

        bool listenerFound = false, clientFound = false;
        for (const TcpSocketRow &row : readTcpTable()) {
            QVERIFY2(row.localPort != bound.port, "a bound socket that never listened is listed");
            // The state matters here: the queued server end of the connection has the same local
            // address and port as the listener, but is not in the listen state.
            if (row.localAddress == loopback && row.localPort == listener.port &&
                row.state == TcpListen) {
                QCOMPARE(row.pid, ownPid);
                QCOMPARE(row.remoteAddress, 0u);
                QCOMPARE(row.remotePort, 0u);
                listenerFound = true;
            }
            // Matches the client end only; the server end carries this port as its remote one.
            if (row.localAddress == loopback && row.localPort == client.port) {
                QCOMPARE(row.state, quint32(TcpEstablished));
                QCOMPARE(row.remoteAddress, loopback);
                QCOMPARE(row.remotePort, listener.port);
                QCOMPARE(row.pid, ownPid);
                clientFound = true;
            }
        }
        QVERIFY(listenerFound);
        QVERIFY(clientFound);
    }

    void findsOwnUdpSocket() {
        LoopbackSocket udp(SOCK_DGRAM);
        QVERIFY(udp.port != 0);
        int found = 0;
        for (const UdpSocketRow &row : readUdpTable()) {
            if (row.localAddress == loopback && row.localPort == udp.port) {
                QCOMPARE(row.pid, ownPid);
                ++found;
            }
        }
        // Counted rather than flagged, so a socket listed twice fails as well as one not listed.
        QCOMPARE(found, 1);
    }

    void findsOwnProcessInCensus() {
        LoopbackSocket listener(SOCK_STREAM);
        QVERIFY(listener.port != 0);
        QCOMPARE(::listen(listener.fd, 4), 0);
        LoopbackSocket udp(SOCK_DGRAM);
        QVERIFY(udp.port != 0);

        const QString exe = QCoreApplication::applicationFilePath();
        bool found = false;
        const std::unique_ptr<NetworkSnapshotSource> live = makeLiveSnapshotSource();
        for (const AppUsage &app : takeCensus(*live)) {
            if (app.pid != ownPid)
                continue;
            // A process has a single entry in the census; a second one with this pid fails here.
            QVERIFY(!found);
            found = true;
            QCOMPARE(app.path, exe);
            QCOMPARE(app.name, QFileInfo(exe).fileName());
            // Lower bounds, as the process may hold sockets besides these two.
            QVERIFY(app.tcpCount >= 1);
            QVERIFY(app.udpCount >= 1);
        }
        QVERIFY(found);
    }

    // The machine's interfaces read again by the same source, with the facts
    // it keeps per sysfs folder, are what a new source reads of them.
    void interfacesReadAgainAsANewSourceReadsThem() {
        // Reduces each interface to its key, kind and automatic choice, leaving out byte counts,
        // which may move between two readings. The lists are compared in order, so a changed order
        // fails too.
        auto kinds = [](const InterfaceTotals &totals) {
            QStringList out;
            for (const InterfaceCounters &i : totals.interfaces)
                out << QStringLiteral("%1 %2 %3")
                           .arg(i.key)
                           .arg(int(i.kind))
                           .arg(i.countedAutomatically);
            return out;
        };
        LinuxSnapshotSource kept;
        const InterfaceTotals first = kept.readInterfaceTotals();
        if (!first.ok || first.interfaces.isEmpty())
            QSKIP("no interfaces can be read here");
        // The second reading is the one that can draw on facts kept from the first.
        const InterfaceTotals again = kept.readInterfaceTotals();
        LinuxSnapshotSource fresh;
        QCOMPARE(kinds(again), kinds(fresh.readInterfaceTotals()));
        QCOMPARE(kinds(again), kinds(first));
    }
};

QTEST_GUILESS_MAIN(LiveSocketsTest)
#include "test_live_sockets.moc"
