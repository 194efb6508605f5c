// The application census over generated /proc trees: one record per process
// that owns sockets, its counts, its name and path, and the order of the list.

#include "fixtures.h"

#include "app/sonderi_window.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

// "pid;exe;comm;tcp;udp", exe and comm empty when the process has none.
// Pid 0 stands for sockets that no process holds.
void addProcesses(FakeSystem &fake, const QStringList &descriptions) {
    // One counter numbers the ports of all sockets added here, TCP and UDP alike, so no two share
    // a port. "0;;;4;3" takes 1000 to 1003 for TCP and 1004 to 1006 for UDP, and the next
    // description starts at 1007.
    quint16 port = 1000;
    for (const QString &description : descriptions) {
        // split() keeps empty parts, so "42;;kthreadish;1;0" still gives five, with part[1] empty.
        // A description needs all four semicolons, as part[4] is read unchecked.
        const QStringList part = description.split(';');
        const quint32 pid = part[0].toUInt();
        const QString exe = part[1], comm = part[2];
        const int tcp = part[3].toInt(), udp = part[4].toInt();
        // These sockets get a table row with a nonzero inode, 91000 for port 1000, but no process
        // is created to hold them.
        if (pid == 0) {
            for (int i = 0; i < tcp; ++i, ++port)
                fake.addTcp("127.0.0.1", port, "0.0.0.0", 0, 10, 90000 + port);
            for (int i = 0; i < udp; ++i, ++port)
                fake.addUdp("0.0.0.0", port, 90000 + port);
            continue;
        }
        fake.addProcess(pid, comm, exe);
        // An empty comm stands for a process without that file, not for one whose file is empty,
        // so it is deleted after addProcess() has run.
        if (comm.isEmpty())
            QFile::remove(fake.root() + QStringLiteral("/proc/%1/comm").arg(pid));
        for (int i = 0; i < tcp; ++i)
            fake.addTcpOwned(pid, port++);
        for (int i = 0; i < udp; ++i)
            fake.addUdpOwned(pid, port++);
    }
}

// "name;path;pid;tcp;udp" per record, in list order.
QStringList describe(const QVector<AppUsage> &apps) {
    // Nothing is sorted here, so comparing the lines checks the order of the census as well as its
    // records.
    QStringList lines;
    for (const AppUsage &app : apps)
        lines.append(QStringLiteral("%1;%2;%3;%4;%5")
                         .arg(app.name, app.path)
                         .arg(app.pid)
                         .arg(app.tcpCount)
                         .arg(app.udpCount));
    return lines;
}

} // namespace

// Each test fills the tree through `fake`, calls scanApplications() and compares the list as text
// from describe(). setUp() builds the window before the test adds its processes, so the tests hold
// only if the scan reads /proc when it is called.
class CensusTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> window;

protected:
    void setUp() override { window = std::make_unique<SonderiWindow>(fake->source()); }
    void tearDown() override { window.reset(); }

private slots:

    void census_data() {
        QTest::addColumn<QStringList>("processes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no sockets") << QStringList{} << QStringList{};
        QTest::newRow("three TCP and two UDP make one record")
            << QStringList{"42;/usr/bin/app;app;3;2"} << QStringList{"app;/usr/bin/app;42;3;2"};
        QTest::newRow("sockets nobody holds are not counted")
            << QStringList{"0;;;4;3", "42;/usr/bin/app;app;1;0"}
            << QStringList{"app;/usr/bin/app;42;1;0"};
        QTest::newRow("only sockets nobody holds") << QStringList{"0;;;2;2"} << QStringList{};
        QTest::newRow("UDP only") << QStringList{"9;/usr/sbin/dnsd;dnsd;0;2"}
                                  << QStringList{"dnsd;/usr/sbin/dnsd;9;0;2"};
        // Records are kept per pid, not per executable. With count and name equal, pid 42 comes
        // before 43.
        QTest::newRow("two processes of one executable")
            << QStringList{"42;/usr/bin/worker;worker;1;0", "43;/usr/bin/worker;worker;1;0"}
            << QStringList{"worker;/usr/bin/worker;42;1;0", "worker;/usr/bin/worker;43;1;0"};
        QTest::newRow("name from exe, not from comm")
            << QStringList{"42;/opt/browser/browser-bin;Web Content;1;0"}
            << QStringList{"browser-bin;/opt/browser/browser-bin;42;1;0"};
        // Linux appends " (deleted)" to the target of the exe link once the file is unlinked; the
        // suffix must leave both the name and the path.
        QTest::newRow("deleted executable keeps its name")
            << QStringList{"42;/usr/bin/app (deleted);app;1;0"}
            << QStringList{"app;/usr/bin/app;42;1;0"};
        QTest::newRow("no exe: name from comm, no path")
            << QStringList{"42;;kthreadish;1;0"} << QStringList{"kthreadish;;42;1;0"};
        QTest::newRow("neither exe nor comm")
            << QStringList{"42;;;1;1"} << QStringList{"PID 42;;42;1;1"};
        // TCP and UDP are summed, giving 3, 2 and 1 for pids 20, 30 and 10, an order that neither
        // pid nor name would produce.
        QTest::newRow("more sockets first")
            << QStringList{"10;/bin/a;a;1;0", "20;/bin/b;b;2;1", "30;/bin/c;c;0;2"}
            << QStringList{"b;/bin/b;20;2;1", "c;/bin/c;30;0;2", "a;/bin/a;10;1;0"};
        // All three hold two sockets, so the name decides. A case-sensitive comparison would put
        // "Mid.exe" before "app.exe", since capitals come first in ASCII.
        QTest::newRow("equal counts by lower-cased name")
            << QStringList{"10;/opt/Zeta.exe;Zeta;1;1", "20;/opt/app.exe;app;2;0",
                           "30;/opt/Mid.exe;Mid;0;2"}
            << QStringList{"app.exe;/opt/app.exe;20;2;0", "Mid.exe;/opt/Mid.exe;30;0;2",
                           "Zeta.exe;/opt/Zeta.exe;10;1;1"};
        QTest::newRow("fallback names sort with the others")
            << QStringList{"7;;;1;0", "8;/bin/zz;zz;1;0", "9;;alpha;1;0"}
            << QStringList{"alpha;;9;1;0", "PID 7;;7;1;0", "zz;/bin/zz;8;1;0"};
    }
    void census() {
        QFETCH(QStringList, processes);
        QFETCH(QStringList, expected);
        addProcesses(*fake, processes);
        QCOMPARE(describe(window->scanApplications()), expected);
    }

    // Listening, connected and closing sockets all count; time-wait rows
    // carry no socket and count for nobody.
    void everyStateCounts() {
        fake->addProcess(42, "server", "/usr/sbin/server");
        quint64 inode = 700;
        // The four rows share addresses and ports and differ only in state and inode, 700 to 703,
        // so sockets must not be told apart by their endpoints.
        for (int kernelState : {10, 1, 8, 12}) {
            fake->addTcp("127.0.0.1", 80, "10.0.0.2", 4000, kernelState, inode);
            fake->addSocketFd(42, static_cast<int>(inode), inode);
            ++inode;
        }
        fake->addTcp("127.0.0.1", 80, "10.0.0.3", 4001, 6, 0);
        QCOMPARE(describe(window->scanApplications()),
                 QStringList{"server;/usr/sbin/server;42;4;0"});
    }

    // A socket shared by a parent and its child counts once, for the lower pid.
    void sharedSocketCountsOnce() {
        fake->addProcess(100, "parent", "/usr/bin/parent");
        fake->addProcess(200, "child", "/usr/bin/child");
        fake->addTcp("0.0.0.0", 443, "0.0.0.0", 0, 10, 800);
        // The child's descriptor is added first, so the parent has to win by its lower pid and not
        // by the order of creation.
        fake->addSocketFd(200, 3, 800);
        fake->addSocketFd(100, 3, 800);
        // A socket of its own keeps the child in the list. Both records then count one socket, and
        // "child" sorts before "parent" by name.
        fake->addUdpOwned(200, 5353);
        QCOMPARE(describe(window->scanApplications()),
                 QStringList({"child;/usr/bin/child;200;0;1", "parent;/usr/bin/parent;100;1;0"}));
    }

    // IPv6 sockets count with the IPv4 ones of the same process.
    void bothFamiliesCount() {
        fake->addProcess(42, "app", "/usr/bin/app");
        fake->addTcp("::1", 80, "::", 0, 10, 900);
        fake->addTcp("127.0.0.1", 81, "0.0.0.0", 0, 10, 901);
        fake->addTcp("2001:db8::1", 50000, "2001:db8::2", 443, 1, 902);
        fake->addUdp("::", 5353, 903);
        fake->addUdp("0.0.0.0", 53, 904);
        // Inodes 900 to 904 are the five rows above; a row added there needs this bound moved too,
        // or nobody holds its socket.
        for (quint64 inode = 900; inode <= 904; ++inode)
            fake->addSocketFd(42, int(inode), inode);
        QCOMPARE(describe(window->scanApplications()), QStringList{"app;/usr/bin/app;42;3;2"});
    }
};

QTEST_MAIN(CensusTest)
#include "test_census.moc"
