// A container's upload as the monitor sees it on the machine that hosts the
// container: the container's veth ends on a bridge, the host routes the bridge
// out of an uplink. Everything lives in network namespaces this test makes
// and removes again; the host side is a namespace of its own too, so nothing
// of the real machine's network is touched.

#include "fixtures.h"

#include "app/sonderi_window.h"
#include "monitor/network_snapshot_linux.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

constexpr int commandTimeoutMs = 10000;
constexpr qint64 transferBytes = qint64(16) << 20;
constexpr int transferTimeoutMs = 20000;
constexpr quint16 transferPort = 5714;
// Jumbo frames keep the TCP/IP headers under 0.1 % of what crosses each link,
// so what is left to see in the figure is how often the payload was counted.
constexpr int mtu = 65000;

struct UniqueFdGuard {
    explicit UniqueFdGuard(int f) : fd(f) {}
    ~UniqueFdGuard() {
        if (fd >= 0)
            ::close(fd);
    }
    UniqueFdGuard(const UniqueFdGuard &) = delete;
    UniqueFdGuard &operator=(const UniqueFdGuard &) = delete;
    int fd;
};

// Runs `ip` with the arguments; false with the error text when it fails.
bool ip(const QStringList &arguments, QString *error = nullptr) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(commandTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1: %2")
                         .arg(arguments.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// Creates a socket in the named namespace: the calling thread joins it for the
// socket() call only. -1 on failure.
int socketIn(const QString &netns, int type) {
    const UniqueFdGuard own(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
    const UniqueFdGuard target(
        ::open(QFile::encodeName(QStringLiteral("/run/netns/") + netns).constData(),
               O_RDONLY | O_CLOEXEC));
    if (own.fd < 0 || target.fd < 0 || ::setns(target.fd, CLONE_NEWNET) != 0)
        return -1;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (::setns(own.fd, CLONE_NEWNET) != 0)
        qFatal("cannot return to the test's own network namespace");
    return fd;
}

sockaddr_in address(const char *dotted, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, dotted, &a.sin_addr);
    return a;
}

} // namespace

// container ──veth── [bridge ── host, routing] ──veth "uplink"── outside
class ContainerTopology {
public:
    ContainerTopology() {
        const QString tag = QString::number(::getpid());
        container = QStringLiteral("kelvo-ct-") + tag;
        host = QStringLiteral("kelvo-host-") + tag;
        outside = QStringLiteral("kelvo-out-") + tag;
    }
    ~ContainerTopology() {
        if (m_viewer) {
            m_viewer->kill();
            m_viewer->waitForFinished(commandTimeoutMs);
        }
        for (const QString &ns : {container, host, outside})
            ip({"netns", "delete", ns});
    }

    // Builds the namespaces and links; the error says what could not be made.
    bool build(QString &error) {
        for (const QString &ns : {container, host, outside})
            if (!ip({"netns", "add", ns}, &error))
                return false;
        const QString m = QString::number(mtu);
        const std::vector<QStringList> steps = {
            {"-n", host, "link", "add", "br0", "mtu", m, "type", "bridge"},
            {"-n", host, "link", "add", "veth-ct", "mtu", m, "type", "veth", "peer", "name", "eth0",
             "netns", container},
            {"-n", host, "link", "add", "uplink", "mtu", m, "type", "veth", "peer", "name", "eth0",
             "netns", outside},
            {"-n", host, "link", "set", "veth-ct", "master", "br0"},
            {"-n", host, "address", "add", "10.213.1.1/24", "dev", "br0"},
            {"-n", host, "address", "add", "10.213.2.1/24", "dev", "uplink"},
            {"-n", container, "link", "set", "eth0", "mtu", m},
            {"-n", outside, "link", "set", "eth0", "mtu", m},
            {"-n", container, "address", "add", "10.213.1.2/24", "dev", "eth0"},
            {"-n", outside, "address", "add", "10.213.2.2/24", "dev", "eth0"},
        };
        for (const QStringList &step : steps)
            if (!ip(step, &error))
                return false;
        for (const auto &[ns, link] : {std::pair{host, "br0"},
                                       {host, "veth-ct"},
                                       {host, "uplink"},
                                       {host, "lo"},
                                       {container, "eth0"},
                                       {container, "lo"},
                                       {outside, "eth0"},
                                       {outside, "lo"}})
            if (!ip({"-n", ns, "link", "set", link, "up"}, &error))
                return false;
        if (!ip({"-n", container, "route", "add", "default", "via", "10.213.1.1"}, &error) ||
            !ip({"-n", outside, "route", "add", "default", "via", "10.213.2.1"}, &error))
            return false;
        // Forwarding is switched on in the host namespace only.
        QProcess sysctl;
        sysctl.start(QStringLiteral("ip"),
                     {"netns", "exec", host, "sysctl", "-qw", "net.ipv4.ip_forward=1"});
        if (!sysctl.waitForFinished(commandTimeoutMs) || sysctl.exitCode() != 0) {
            error = QStringLiteral("cannot switch on forwarding in %1").arg(host);
            return false;
        }
        return startViewer(error);
    }

    // A folder whose sys/ shows the host namespace's interfaces: the root of a
    // process that `ip netns exec` started there, with sysfs mounted for it.
    QString hostRoot() const { return QStringLiteral("/proc/%1/root").arg(m_viewer->processId()); }

    // Sends `bytes` from the container to the outside over TCP; the bytes the
    // outside received, or -1.
    qint64 upload(qint64 bytes) {
        const int listener = socketIn(outside, SOCK_STREAM);
        const int sender = socketIn(container, SOCK_STREAM | SOCK_NONBLOCK);
        const UniqueFdGuard listenerGuard(listener), senderGuard(sender);
        const int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in any = address("0.0.0.0", transferPort);
        sockaddr_in target = address("10.213.2.2", transferPort);
        if (listener < 0 || sender < 0 ||
            ::bind(listener, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0 ||
            ::listen(listener, 1) != 0)
            return -1;
        ::connect(sender, reinterpret_cast<sockaddr *>(&target), sizeof target);
        int receiver = -1;
        qint64 sent = 0, received = 0;
        std::vector<char> buffer(256 * 1024);
        QElapsedTimer clock;
        clock.start();
        while (received < bytes && clock.elapsed() < transferTimeoutMs) {
            pollfd fds[2] = {{receiver < 0 ? listener : receiver, POLLIN, 0},
                             {sender, short(sent < bytes ? POLLOUT : 0), 0}};
            if (::poll(fds, 2, 200) < 0)
                break;
            if (receiver < 0 && (fds[0].revents & POLLIN)) {
                receiver = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            } else if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(receiver, buffer.data(), buffer.size());
                if (n > 0)
                    received += n;
            }
            if (fds[1].revents & POLLOUT) {
                const ssize_t n =
                    ::write(sender, buffer.data(),
                            size_t(std::min<qint64>(qint64(buffer.size()), bytes - sent)));
                if (n > 0)
                    sent += n;
            }
        }
        if (receiver >= 0)
            ::close(receiver);
        return received;
    }

    QString container, host, outside;

private:
    bool startViewer(QString &error) {
        m_viewer = std::make_unique<QProcess>();
        m_viewer->start(QStringLiteral("ip"), {"netns", "exec", host, "sleep", "120"});
        if (!m_viewer->waitForStarted(commandTimeoutMs)) {
            error = QStringLiteral("cannot start a process in %1").arg(host);
            return false;
        }
        // The mount of sysfs for the namespace happens before sleep starts.
        QElapsedTimer wait;
        wait.start();
        while (!QFileInfo::exists(hostRoot() + QStringLiteral("/sys/class/net/uplink"))) {
            if (wait.elapsed() > commandTimeoutMs) {
                error = QStringLiteral("the host namespace's sysfs did not appear");
                return false;
            }
            QTest::qWait(20);
        }
        return true;
    }

    std::unique_ptr<QProcess> m_viewer;
};

class LiveContainerTopologyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<ContainerTopology> topology;

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("making network namespaces needs root");
        settings = std::make_unique<TempSettings>();
        topology = std::make_unique<ContainerTopology>();
        QString error;
        if (!topology->build(error))
            QSKIP(qPrintable(QStringLiteral("cannot build the namespaces: ") + error));
    }
    void cleanupTestCase() {
        topology.reset();
        settings.reset();
    }

    // Counted bytes per byte sent, for each counted set. Every relay on the
    // way counted alike is what a monitor that counts every interface shows.
    void uploadThroughTheBridge_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<double>("figure");
        QTest::newRow("only the uplink chosen") << QStringList{"uplink"} << 1.0;
        QTest::newRow("automatic: no hardware in this namespace") << QStringList{} << 0.0;
        QTest::newRow("every relay chosen, as when all are counted")
            << QStringList{"veth-ct", "br0", "uplink"} << 3.0;
    }
    void uploadThroughTheBridge() {
        QFETCH(QStringList, chosen);
        QFETCH(double, figure);
        SonderiWindow w(std::make_unique<LinuxSnapshotSource>(topology->hostRoot()));
        w.refreshTimer->stop();
        w.countedInterfaces = chosen;
        w.tick(); // the chosen set's baseline
        const quint64 before = w.sessionBytes;
        const qint64 sent = topology->upload(transferBytes);
        QCOMPARE(sent, transferBytes);
        w.tick();
        const double counted = double(w.sessionBytes - before) / double(sent);
        qInfo("counted bytes / bytes sent: %.4f", counted);
        QVERIFY2(qAbs(counted - figure) <= 0.02 * qMax(1.0, figure),
                 qPrintable(QString::number(counted, 'f', 4)));
        for (const InterfaceTraffic &i : w.interfaceTraffic)
            QVERIFY2(i.counted == chosen.contains(i.name), qPrintable(i.name));
    }
};

QTEST_MAIN(LiveContainerTopologyTest)
#include "test_live_container_topology.moc"
