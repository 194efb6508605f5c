// Per-application traffic on the live system, measured on transfers this
// test makes itself into a network namespace it creates (a veth pair joins
// it to this one): the window's own ticks must give this process the bytes
// and the rate of a paced transfer, and count a burst of connections that
// open and close between two ticks byte for byte.

#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The processes this test started; with the test's own process, the only
// ones whose traffic it counts as its own. Another copy of this test running
// at the same time bears the same name and must not add its transfers.
QSet<quint32> &startedProcesses() {
    static QSet<quint32> pids;
    return pids;
}

bool run(const QStringList &arguments, QString *error = nullptr) {
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    if (ip.processId() > 0)
        startedProcesses().insert(quint32(ip.processId()));
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit ||
        ip.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1: %2")
                         .arg(arguments.join(' '),
                              QString::fromLocal8Bit(ip.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// A network namespace of this test, joined to this one by a veth pair with
// a /30 between them. Removing the namespace removes the pair.
class PeerNamespace {
public:
    PeerNamespace() {
        const quint32 tag = quint32(::getpid());
        m_name = QStringLiteral("kelvo-apptraffic-%1").arg(tag);
        m_hostLink = QStringLiteral("kvh%1").arg(tag);
        m_peerLink = QStringLiteral("kvp%1").arg(tag);
        // 10.x.y.0/30, from the pid, so that parallel runs do not collide.
        const quint32 base =
            (10u << 24) | ((200u + (tag >> 14) % 50u) << 16) | ((tag << 2) & 0xFFFCu);
        m_host = htonl(base + 1);
        m_peer = htonl(base + 2);
    }
    ~PeerNamespace() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_created)
            run({"netns", "del", m_name});
    }

    // Empty when everything was set up, else why not.
    QString create() {
        QString error;
        if (!run({"netns", "add", m_name}, &error))
            return error;
        m_created = true;
        const QString host = text(m_host) + QStringLiteral("/30");
        const QString peer = text(m_peer) + QStringLiteral("/30");
        const QList<QStringList> steps = {
            {"link", "add", m_hostLink, "type", "veth", "peer", "name", m_peerLink},
            {"link", "set", m_peerLink, "netns", m_name},
            {"addr", "add", host, "dev", m_hostLink},
            {"link", "set", m_hostLink, "up"},
            {"-n", m_name, "addr", "add", peer, "dev", m_peerLink},
            {"-n", m_name, "link", "set", m_peerLink, "up"},
            {"-n", m_name, "link", "set", "lo", "up"},
        };
        for (const QStringList &step : steps)
            if (!run(step, &error))
                return error;
        m_fd = ::open(("/run/netns/" + m_name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return QStringLiteral("cannot open the namespace");
        return {};
    }

    // Runs `work` on a thread that has entered the namespace: the sockets it
    // makes live there, out of sight of this namespace's socket tables.
    std::thread inside(std::function<void()> work) const {
        const int fd = m_fd;
        return std::thread([fd, work = std::move(work)] {
            if (::setns(fd, CLONE_NEWNET) == 0)
                work();
        });
    }

    quint32 host() const { return m_host; }
    quint32 peer() const { return m_peer; }

private:
    static QString text(quint32 address) {
        char buffer[INET_ADDRSTRLEN] = {};
        in_addr a{};
        a.s_addr = address;
        inet_ntop(AF_INET, &a, buffer, sizeof buffer);
        return QString::fromLatin1(buffer);
    }

    QString m_name, m_hostLink, m_peerLink;
    quint32 m_host = 0, m_peer = 0;
    bool m_created = false;
    int m_fd = -1;
};

sockaddr_in endpoint(quint32 address, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = port;
    return a;
}

// A listening socket on `address` (any free port); its port in `port`.
int listenOn(quint32 address, quint16 &port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = endpoint(address, 0);
    socklen_t length = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(s, 256) != 0 || ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &length) != 0)
        return -1;
    port = a.sin_port;
    return s;
}

int connectTo(quint32 address, quint16 port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = endpoint(address, port);
    if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0)
        return s;
    if (s >= 0)
        ::close(s);
    return -1;
}

bool sendAll(int s, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(s, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

// Reads until the peer closes; the bytes read.
quint64 drain(int s) {
    char buffer[65536];
    quint64 total = 0;
    for (;;) {
        const ssize_t got = ::recv(s, buffer, sizeof buffer, 0);
        if (got <= 0)
            return total;
        total += quint64(got);
    }
}

QString ownName() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', -1);
}

// The bytes a tick counted for this process and the processes it started,
// whatever else runs under the same name.
ByteCounts ownProcessesBytes(const AppTrafficTick &tick) {
    ByteCounts bytes;
    for (auto it = tick.pids.cbegin(); it != tick.pids.cend(); ++it)
        if (it.key() == quint32(::getpid()) || startedProcesses().contains(it.key()))
            bytes += it.value();
    return bytes;
}

} // namespace

class LiveAppTrafficTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<PeerNamespace> peer;

    std::unique_ptr<SonderiWindow> makeWindow() {
        auto w = std::make_unique<SonderiWindow>();
        // The test decides when a tick happens.
        if (w->refreshTimer)
            w->refreshTimer->stop();
        return w;
    }

    // This process's bytes, which the tick must have counted under its
    // name too (none when it did not, which fails every check on them).
    ByteCounts ownBytes(const SonderiWindow &w) {
        const AppTrafficTick &tick = w.appTraffic.lastTick();
        const ByteCounts own = ownProcessesBytes(tick);
        const ByteCounts named = tick.apps.value(ownName());
        if (named.download >= own.download && named.upload >= own.upload)
            return own;
        qWarning("this process's bytes are not all counted under its name");
        return {};
    }

private slots:
    void initTestCase() {
        settings = std::make_unique<TempSettings>();
        peer = std::make_unique<PeerNamespace>();
        const QString why = peer->create();
        if (!why.isEmpty()) {
            peer.reset();
            QSKIP(qPrintable(QStringLiteral("no network namespace for the test's own traffic (") +
                             why + QStringLiteral("): needs ip(8) and the right to add one")));
        }
    }
    void cleanupTestCase() {
        peer.reset();
        settings.reset();
    }

    // A transfer paced at 4 MB/s for 2.5 s from the namespace to this
    // process: its ticks add up to the transfer within 1 %, and a tick in
    // the middle of it measures the pace within 5 %.
    void pacedTransfer() {
        constexpr quint64 rate = 4'000'000;
        constexpr quint64 total = 10'000'000;
        constexpr quint64 slice = rate / 100; // every 10 ms
        quint16 port = 0;
        std::atomic<int> listener{-1};
        std::atomic<bool> go{false};
        std::atomic<bool> ready{false};
        std::thread server = peer->inside([&] {
            const int s = listenOn(peer->peer(), port);
            listener = s;
            ready = true;
            if (s < 0)
                return;
            const int c = ::accept(s, nullptr, nullptr);
            while (!go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::vector<char> data(slice, 'x');
            const Clock::time_point start = Clock::now();
            for (quint64 sent = 0, n = 0; sent < total; sent += slice, ++n) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * n));
                if (!sendAll(c, data.data(), slice))
                    break;
            }
            ::close(c);
            ::close(s);
        });
        while (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(listener >= 0);
        const int client = connectTo(peer->peer(), port);
        QVERIFY(client >= 0);
        quint64 received = 0;
        std::thread reader([&] { received = drain(client); });

        auto w = makeWindow();
        w->tick(); // the connection's baseline: nothing sent yet
        go = true;
        quint64 counted = 0;
        QList<double> rates;
        const Clock::time_point start = Clock::now();
        for (int i = 1; i <= 4; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(700 * i));
            w->tick();
            counted += ownBytes(*w).download;
            ByteCounts perSecond = bytesPerSecondOf(ownBytes(*w), w->appTrafficIntervalMs, 1000);
            rates.append(double(perSecond.download));
        }
        reader.join();
        server.join();
        ::close(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        w->tick(); // the closing connection's last bytes
        counted += ownBytes(*w).download;

        QCOMPARE(received, total);
        QVERIFY2(counted >= total * 99 / 100 && counted <= total * 101 / 100,
                 qPrintable(QStringLiteral("counted %1 of %2").arg(counted).arg(total)));
        // The second and third ticks lie wholly inside the transfer.
        for (int i : {1, 2})
            QVERIFY2(
                rates[i] >= rate * 0.95 && rates[i] <= rate * 1.05,
                qPrintable(QStringLiteral("tick %1 measured %2 B/s").arg(i + 1).arg(rates[i])));
    }

    // Connections that open and close between two ticks are caught by their
    // closing notices, byte for byte: those accepted by this process's
    // listening socket are its own; those it opened itself, never seen in a
    // dump, belong to no one.
    void shortConnections() {
        constexpr int count = 200;
        quint16 port = 0;
        const int listener = listenOn(peer->host(), port);
        QVERIFY(listener >= 0);
        quint16 peerPort = 0;
        std::atomic<int> peerListener{-1};
        std::atomic<bool> peerReady{false};
        std::thread sink = peer->inside([&] {
            const int s = listenOn(peer->peer(), peerPort);
            peerListener = s;
            peerReady = true;
            for (int i = 0; s >= 0 && i < count; ++i) {
                const int c = ::accept(s, nullptr, nullptr);
                if (c < 0)
                    break;
                drain(c);
                ::close(c);
            }
        });
        while (!peerReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(peerListener >= 0);

        auto w = makeWindow();
        w->tick(); // the listening socket is seen
        quint64 inbound = 0, outbound = 0;
        std::thread clients = peer->inside([&] {
            std::vector<char> data(5000, 'y');
            for (int i = 0; i < count; ++i) {
                const int c = connectTo(peer->host(), port);
                if (c < 0)
                    return;
                sendAll(c, data.data(), 1000 + std::size_t(i));
                ::shutdown(c, SHUT_WR);
                drain(c);
                ::close(c);
            }
        });
        for (int i = 0; i < count; ++i) {
            const int c = ::accept(listener, nullptr, nullptr);
            QVERIFY(c >= 0);
            inbound += drain(c);
            ::close(c);
        }
        clients.join();
        std::vector<char> data(5000, 'z');
        for (int i = 0; i < count; ++i) {
            const int c = connectTo(peer->peer(), peerPort);
            QVERIFY(c >= 0);
            QVERIFY(sendAll(c, data.data(), 2000 + std::size_t(i)));
            outbound += 2000 + quint64(i);
            ::shutdown(c, SHUT_WR);
            drain(c);
            ::close(c);
        }
        sink.join();
        ::close(peerListener);
        // The last closings reach the listener's thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        w->tick();
        ::close(listener);

        const AppTrafficTick &tick = w->appTraffic.lastTick();
        QVERIFY(!tick.closedIncomplete);
        QCOMPARE(inbound, quint64(count) * 1000 + quint64(count) * (count - 1) / 2);
        QCOMPARE(ownBytes(*w).download, inbound);
        QCOMPARE(ownBytes(*w).upload, quint64(0));
        // Other programs of this machine may close connections too.
        QVERIFY2(
            tick.closedUnmatched.upload >= outbound,
            qPrintable(QStringLiteral("%1 of %2").arg(tick.closedUnmatched.upload).arg(outbound)));
    }
};

QTEST_MAIN(LiveAppTrafficTest)
#include "test_live_app_traffic.moc"
