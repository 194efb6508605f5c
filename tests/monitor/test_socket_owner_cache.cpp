// The remembering walk over the processes' descriptors, on generated trees:
// whatever changed between two censuses, the owners it gives must be those
// a walk over every process gives.
#include "fixtures.h"

#include "monitor/network_snapshot_linux.h"

#include <QTest>

#include <arpa/inet.h>

#include <functional>

namespace {

// The processes of every case before the change: 10 holds TCP 8010, 20 holds
// TCP 8020 and UDP 5320, 30 holds TCP 8030, 40 holds no descriptor at all.
// Every holder has a pipe open too.
void startingPoint(FakeSystem &fake) {
    // These four processes and their descriptor numbers are what the cases refer to. Processes 10
    // and 30 start with two descriptors, 20 with three and 40 with none; whether a change alters
    // such a count is the point of several cases.
    for (quint32 pid : {10u, 20u, 30u, 40u})
        fake.addProcess(pid, QStringLiteral("p%1").arg(pid),
                        QStringLiteral("/usr/bin/p%1").arg(pid));
    fake.addTcp("127.0.0.1", 8010, "0.0.0.0", 0, 10, 510);
    fake.addTcp("127.0.0.1", 8020, "0.0.0.0", 0, 10, 520);
    fake.addUdp("0.0.0.0", 5320, 521);
    fake.addTcp("127.0.0.1", 8030, "0.0.0.0", 0, 10, 530);
    // The last number is the socket's inode, the same as in the table rows above. It is the one
    // link between a descriptor and a socket, so the two lists must agree.
    fake.addSocketFd(10, 3, 510);
    fake.addSocketFd(20, 3, 520);
    fake.addSocketFd(20, 4, 521);
    fake.addSocketFd(30, 3, 530);
    for (quint32 pid : {10u, 20u, 30u})
        fake.addFdLink(pid, 9, "pipe:[77]");
}

// The rows without a socket are gone from the tables, as the kernel drops a
// socket nobody holds.
void dropSockets(FakeSystem &fake, const QList<quint64> &gone) {
    // Rebuilds the tables from the starting rows less the inodes in gone. A socket that a case
    // added itself is not in this list and would vanish with clearSockets(), so call this before
    // adding one. The rows must be kept the same as those of startingPoint().
    struct Row {
        bool tcp;
        quint16 port;
        quint64 inode;
    };
    static const Row all[] = {
        {true, 8010, 510}, {true, 8020, 520}, {false, 5320, 521}, {true, 8030, 530}};
    fake.clearSockets();
    for (const Row &row : all) {
        if (gone.contains(row.inode))
            continue;
        if (row.tcp)
            fake.addTcp("127.0.0.1", row.port, "0.0.0.0", 0, 10, row.inode);
        else
            fake.addUdp("0.0.0.0", row.port, row.inode);
    }
}

using Change = std::function<void(FakeSystem &)>;

// Every socket of both tables as "tcp 8010 10", in table order.
QStringList owners(NetworkSnapshotSource &source) {
    // Reads both tables in one call, so one walk over the processes serves TCP and UDP. The rows
    // keep the order of the tables, which is why a socket added later is expected behind 8030 even
    // when its port is lower.
    QVector<TcpSocketRow> tcp;
    QVector<UdpSocketRow> udp;
    source.readSocketTables(&tcp, &udp);
    QStringList out;
    for (const TcpSocketRow &row : tcp)
        out << QStringLiteral("tcp %1 %2").arg(ntohs(quint16(row.localPort))).arg(row.pid);
    for (const UdpSocketRow &row : udp)
        out << QStringLiteral("udp %1 %2").arg(ntohs(quint16(row.localPort))).arg(row.pid);
    return out;
}

} // namespace

// Lets QTest keep a Change in a data column and fetch it again. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class SocketOwnerCacheTest : public QObject {
    Q_OBJECT

private slots:
    void ownersAfterAChange_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");

        // TCP rows come first, then UDP, as owners() lists them. A case that changes no ownership
        // must give this list again.
        const QStringList before{"tcp 8010 10", "tcp 8020 20", "tcp 8030 30", "udp 5320 20"};
        // The name of this row is compared in ownersAfterAChange() to check that nothing was read
        // again; rename it there too.
        QTest::newRow("nothing changed") << Change([](FakeSystem &) {}) << before;

        QTest::newRow("socket added to a process with a new descriptor")
            << Change([](FakeSystem &f) {
                   f.addTcp("127.0.0.1", 8011, "0.0.0.0", 0, 10, 511);
                   f.addSocketFd(10, 4, 511);
               })
            << QStringList{"tcp 8010 10", "tcp 8020 20", "tcp 8030 30", "tcp 8011 10",
                           "udp 5320 20"};
        // Descriptor 9 of process 30 was its pipe and now leads to a socket. The process holds two
        // descriptors before and after, so a walk that compared counts alone would take it for
        // unchanged and leave 8031 without an owner.
        QTest::newRow("socket added in the place of a pipe, as many descriptors as before")
            << Change([](FakeSystem &f) {
                   f.addTcp("127.0.0.1", 8031, "0.0.0.0", 0, 10, 531);
                   f.addSocketFd(30, 9, 531);
               })
            << QStringList{"tcp 8010 10", "tcp 8020 20", "tcp 8030 30", "tcp 8031 30",
                           "udp 5320 20"};
        QTest::newRow("socket added by the process without descriptors")
            << Change([](FakeSystem &f) {
                   f.addUdp("0.0.0.0", 5340, 540);
                   f.addSocketFd(40, 3, 540);
               })
            << QStringList{"tcp 8010 10", "tcp 8020 20", "tcp 8030 30", "udp 5320 20",
                           "udp 5340 40"};
        // Pid 25 lies between two known ones and was not there at the first census, so nothing can
        // be remembered about it.
        QTest::newRow("socket added by a new process")
            << Change([](FakeSystem &f) {
                   f.addProcess(25, "p25", "/usr/bin/p25");
                   f.addTcp("127.0.0.1", 8025, "0.0.0.0", 0, 10, 525);
                   f.addSocketFd(25, 3, 525);
               })
            << QStringList{"tcp 8010 10", "tcp 8020 20", "tcp 8030 30", "tcp 8025 25",
                           "udp 5320 20"};

        QTest::newRow("socket closed") << Change([](FakeSystem &f) {
            f.removeFd(20, 4);
            dropSockets(f, {521});
        }) << QStringList{"tcp 8010 10", "tcp 8020 20", "tcp 8030 30"};
        QTest::newRow("socket closed and a pipe opened in its place") << Change([](FakeSystem &f) {
            f.addFdLink(20, 4, "pipe:[78]");
            dropSockets(f, {521});
        }) << QStringList{"tcp 8010 10", "tcp 8020 20", "tcp 8030 30"};

        // The tables stay the same in this case and the next two: no inode appears or goes. A walk
        // that looked only for the owners of unknown inodes would go on naming the former holder.
        QTest::newRow("socket moved to a lower pid") << Change([](FakeSystem &f) {
            f.removeFd(30, 3);
            f.addSocketFd(10, 5, 530);
        }) << QStringList{"tcp 8010 10", "tcp 8020 20", "tcp 8030 10", "udp 5320 20"};
        QTest::newRow("socket moved to a higher pid") << Change([](FakeSystem &f) {
            f.removeFd(10, 3);
            f.addSocketFd(30, 5, 510);
        }) << QStringList{"tcp 8010 30", "tcp 8020 20", "tcp 8030 30", "udp 5320 20"};
        QTest::newRow("socket moved to a higher pid, the giver keeping its count")
            << Change([](FakeSystem &f) {
                   // The giver's descriptor 3 is overwritten instead of closed, so process 10
                   // still has two. Its remembered claim to 510 has to be dropped although the
                   // count gives no hint.
                   f.addFdLink(10, 3, "/dev/null");
                   f.addSocketFd(30, 5, 510);
               })
            << QStringList{"tcp 8010 30", "tcp 8020 20", "tcp 8030 30", "udp 5320 20"};
        // Process 50 gets the socket first and the parent gives it up after that, both between the
        // two censuses. The walk sees just the outcome, where 50 is the sole holder.
        QTest::newRow("socket shared with a child, then let go by the parent in place")
            << Change([](FakeSystem &f) {
                   f.addProcess(50, "p10", "/usr/bin/p10");
                   f.addSocketFd(50, 3, 510);
                   f.addFdLink(10, 3, "/dev/null");
               })
            << QStringList{"tcp 8010 50", "tcp 8020 20", "tcp 8030 30", "udp 5320 20"};

        QTest::newRow("process ended") << Change([](FakeSystem &f) {
            f.removeProcess(30);
            dropSockets(f, {530});
        }) << QStringList{"tcp 8010 10", "tcp 8020 20", "udp 5320 20"};
        // The socket outlives the process that was remembered for it, so its row stays in the
        // table and has to pass to 60 instead of losing its owner.
        QTest::newRow("process ended, its socket left to a child") << Change([](FakeSystem &f) {
            f.addProcess(60, "p10", "/usr/bin/p10");
            f.addSocketFd(60, 3, 510);
            f.removeProcess(10);
        }) << QStringList{"tcp 8010 60", "tcp 8020 20", "tcp 8030 30", "udp 5320 20"};
        // The new 20 holds as many descriptors as the old one, and one of
        // them is 30's socket: only the new folder tells that it changed.
        QTest::newRow("process replaced by a new one with the same pid")
            << Change([](FakeSystem &f) {
                   f.restartProcess(20);
                   f.addSocketFd(20, 3, 530);
                   f.addFdLink(20, 4, "pipe:[79]");
                   f.addFdLink(20, 9, "pipe:[77]");
                   // The old 20 took its sockets 520 and 521 with it. Process 30 still holds 530
                   // as well, so that socket now has two holders, and the expected owner is 20,
                   // the lower pid.
                   dropSockets(f, {520, 521});
               })
            << QStringList{"tcp 8010 10", "tcp 8030 20"};
    }
    // Each case with the fd folders stat'ed in batches and one by one.
    void ownersAfterAChange() {
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        for (BatchStat::Mode mode : {BatchStat::Mode::Batched, BatchStat::Mode::OneByOne}) {
            // A new tree for each mode, because the change below alters it and the second mode
            // must start from the same state as the first.
            FakeSystem fake;
            startingPoint(fake);
            const auto remembering = fake.linuxSource(LinuxSnapshotSource::OwnerWalk::Remembered);
            remembering->owners().setStatMode(mode);
            // This first census fills the memory that the change is then tested against. Checking
            // it here keeps a wrong start from being blamed on the change.
            QCOMPARE(owners(*remembering),
                     (QStringList{"tcp 8010 10", "tcp 8020 20", "tcp 8030 30", "udp 5320 20"}));

            change(fake);
            const QStringList found = owners(*remembering);
            // A second source without memory reads the same changed tree, and its answer is the
            // reference. The written list is compared as well, so a mistake common to both walks
            // is noticed too.
            const auto fresh = fake.linuxSource(LinuxSnapshotSource::OwnerWalk::Fresh);
            QCOMPARE(found, owners(*fresh));
            QCOMPARE(found, expected);
            if (QByteArray(QTest::currentDataTag()) == "nothing changed")
                QCOMPARE(remembering->owners().foldersRead(), std::size_t(0));
        }
    }

    // What the remembering walk saves: a change in one process reads that
    // process again, not every other one.
    void unchangedProcessesAreNotReadAgain() {
        FakeSystem fake;
        startingPoint(fake);
        const auto remembering = fake.linuxSource(LinuxSnapshotSource::OwnerWalk::Remembered);
        owners(*remembering);
        // The count is that of the latest walk, not a running total: 4 after the first census and
        // 1 after the second, when process 20 alone has lost a descriptor.
        QCOMPARE(remembering->owners().foldersRead(), std::size_t(4)); // 40 included
        fake.removeFd(20, 4);
        dropSockets(fake, {521});
        owners(*remembering);
        QCOMPARE(remembering->owners().foldersRead(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(SocketOwnerCacheTest)
#include "test_socket_owner_cache.moc"
