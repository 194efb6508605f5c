// A window hidden to the tray or minimised, with the mini monitor off, takes
// the census only every few seconds and rebuilds no table until it is shown
// again; the interface traffic is counted on every tick all the same. A shown
// window skips the census on quiet ticks, where no interface counter and no
// socket count moved, for at most a few seconds.

#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <functional>

enum class Away { Shown, Hidden, Minimised };
Q_DECLARE_METATYPE(Away)
enum class QuietChange { Nothing, StatusMessageEnded, DayTurned, InterfaceWentDown };
Q_DECLARE_METATYPE(QuietChange)

namespace {

// The fixture tree's source, counting the dumps of the socket tables and
// giving each TCP connection the payload counters the test sets by port.
class CountingSource : public NetworkSnapshotSource {
public:
    explicit CountingSource(std::unique_ptr<NetworkSnapshotSource> inner)
        : m_inner(std::move(inner)) {}
    int tableReads = 0;
    bool atRest = false; // as the last census was told
    QHash<quint16, quint64> received;
    // False: the tables are read as when the kernel's dump fails, without
    // any counters.
    bool countersRead = true;

    InterfaceTotals readInterfaceTotals() override { return m_inner->readInterfaceTotals(); }
    QVector<TcpSocketRow> readTcpTable() override {
        QVector<TcpSocketRow> tcp;
        readSocketTables(&tcp, nullptr);
        return tcp;
    }
    QVector<UdpSocketRow> readUdpTable() override {
        QVector<UdpSocketRow> udp;
        readSocketTables(nullptr, &udp);
        return udp;
    }
    QString queryProcessImagePath(quint32 pid) override {
        return m_inner->queryProcessImagePath(pid);
    }
    QString findProcessExeName(quint32 pid) override { return m_inner->findProcessExeName(pid); }
    void readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp) override {
        ++tableReads;
        m_inner->readSocketTables(tcp, udp);
        if (tcp)
            for (TcpSocketRow &row : *tcp) {
                const quint16 port = qFromBigEndian(quint16(row.localPort));
                row.hasByteCounts = countersRead;
                row.cookie = port;
                row.bytesReceived = countersRead ? received.value(port) : 0;
            }
    }
    bool tcpCountersRead() const override { return countersRead; }
    ClosedTcpSockets takeClosedTcpSockets() override { return m_inner->takeClosedTcpSockets(); }
    SocketCounts readSocketCounts() override { return m_inner->readSocketCounts(); }
    void setAtRest(bool rest) override {
        atRest = rest;
        m_inner->setAtRest(rest);
    }

private:
    std::unique_ptr<NetworkSnapshotSource> m_inner;
};

QByteArray sockstat(int tcpInUse, int udpInUse = 0) {
    return QStringLiteral("sockets: used 40\nTCP: inuse %1 orphan 0 tw 0 alloc %1 mem 3\n"
                          "UDP: inuse %2 mem 1\nUDPLITE: inuse 0\nRAW: inuse 0\n")
        .arg(tcpInUse)
        .arg(udpInUse)
        .toLatin1();
}

// Process 100, "first", with one TCP connection from port 4000, and the
// kernel's socket counts of it.
void addConnectedProcess(FakeSystem &fake) {
    fake.addProcess(100, "first", "/usr/bin/first");
    fake.addSocketFd(100, 3, 500);
    fake.addTcp("192.0.2.4", 4000, "198.51.100.1", 443, 1, 500);
    fake.writeSocketTables();
    fake.writeFile("proc/net/sockstat", sockstat(1));
    fake.writeFile("proc/net/sockstat6", "TCP6: inuse 0\nUDP6: inuse 0\n");
}

// A shown window on the fake system, on a clock of its own.
struct ShownWindow {
    explicit ShownWindow(const FakeSystem &fake)
        : ShownWindow(std::make_unique<CountingSource>(fake.source())) {}
    explicit ShownWindow(std::unique_ptr<CountingSource> counting)
        : source(*counting), window(std::move(counting)) {
        window.refreshTimer->stop();
        window.monotonicMs = [this] { return now; };
        window.show();
    }
    // Before the window: its last flush, in its destructor, reads the clock.
    qint64 now = 0;
    CountingSource &source;
    SonderiWindow window;
};

QString rateText(quint64 bytesPerSecond) {
    return formatBytes(bytesPerSecond) + QStringLiteral("/s");
}

} // namespace

class HiddenCensusTest : public FreshEnvironmentTest {
    Q_OBJECT

    static bool listed(const SonderiWindow &w, const QString &name) {
        for (const AppUsage &app : w.apps)
            if (app.name == name)
                return true;
        return false;
    }
    static bool inTable(const SonderiWindow &w, const QString &name) {
        for (int row = 0; row < w.appTable->rowCount(); ++row)
            if (w.appTable->item(row, 0) && w.appTable->item(row, 0)->text().contains(name))
                return true;
        return false;
    }

private slots:
    void censusWhileNobodyLooks_data() {
        QTest::addColumn<Away>("away");
        QTest::addColumn<bool>("mini");
        QTest::addColumn<bool>("everyTick");
        QTest::newRow("window shown") << Away::Shown << false << true;
        QTest::newRow("hidden, mini monitor shown") << Away::Hidden << true << true;
        QTest::newRow("hidden, mini monitor off") << Away::Hidden << false << false;
        QTest::newRow("minimised, mini monitor off") << Away::Minimised << false << false;
    }
    void censusWhileNobodyLooks() {
        QFETCH(Away, away);
        QFETCH(bool, mini);
        QFETCH(bool, everyTick);
        fake->addInterface("eth0", 0, 0);
        fake->addProcess(100, "first", "/usr/bin/first");
        fake->addTcpOwned(100, 8080);
        fake->writeSocketTables();
        qint64 now = 0; // outlives the window, whose last flush reads it
        SonderiWindow w(fake->source());
        w.refreshTimer->stop();
        w.monotonicMs = [&now] { return now; };
        w.show();
        w.tick();
        QVERIFY(inTable(w, "first"));
        if (mini)
            w.setMiniMonitorEnabled(true);
        const bool hidden = away != Away::Shown;
        if (away == Away::Hidden)
            w.hide();
        else if (away == Away::Minimised)
            w.setWindowState(w.windowState() | Qt::WindowMinimized);

        fake->addProcess(200, "second", "/usr/bin/second");
        fake->addTcpOwned(200, 9090);
        fake->writeSocketTables();
        now += 1000;
        fake->setCounters("eth0", 500, 0);
        w.tick();
        QCOMPARE(w.todayBytes, 500ULL); // counted whoever looks
        QCOMPARE(listed(w, "second"), everyTick);
        QCOMPARE(inTable(w, "second"), !hidden);

        now += CensusSchedule::longestGapMs - 1000;
        w.tick();
        QVERIFY(listed(w, "second"));
        QCOMPARE(inTable(w, "second"), !hidden);
        // Shown again: the tables are brought up to date at once.
        if (away == Away::Minimised)
            w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
        else
            w.show();
        QVERIFY(inTable(w, "second"));
    }

    // Shown, with the kernel's socket counts readable: each step is a tick
    // one second after the one before it (or a jump of the clock), with what
    // changed before it, whether it takes the census, and whether that
    // census is taken at rest (no interface counter moved).
    void quietTicksWhileShown() {
        fake->addInterface("lo", 0, 0, "unknown", 772);
        fake->addInterface("eth0", 0, 0);
        fake->addVirtualInterface("veth0", 0, 0);
        addConnectedProcess(*fake);
        ShownWindow shown(*fake);
        SonderiWindow &w = shown.window;
        CountingSource &source = shown.source;
        qint64 &now = shown.now;
        w.tick();
        QVERIFY(inTable(w, "first"));
        const auto rateCell = [&] {
            for (int row = 0; row < w.appTable->rowCount(); ++row)
                if (w.appTable->item(row, 0) && w.appTable->item(row, 0)->text().contains("first"))
                    return w.appTable->item(row, 1)->text();
            return QString();
        };

        struct Step {
            const char *what;
            std::function<void()> change;
            qint64 advanceMs;
            bool census;
            bool atRest;
        };
        quint64 eth = 0, lo = 0, veth = 0;
        const QVector<Step> steps = {
            {"nothing moved", [] {}, 1000, false, false},
            {"eth0 moved", [&] { fake->setCounters("eth0", eth += 2000, 0); }, 1000, true, false},
            {"quiet again", [] {}, 1000, false, false},
            {"loopback moved",
             [&] {
                 lo += 10;
                 fake->setCounters("lo", lo, lo);
             },
             1000, true, false},
            {"an interface not counted moved", [&] { fake->setCounters("veth0", 0, veth += 1); },
             1000, true, false},
            {"a TCP socket opened", [&] { fake->writeFile("proc/net/sockstat", sockstat(2)); },
             1000, true, true},
            {"a UDP socket bound", [&] { fake->writeFile("proc/net/sockstat", sockstat(2, 1)); },
             1000, true, true},
            {"an IPv6 socket opened",
             [&] { fake->writeFile("proc/net/sockstat6", "TCP6: inuse 1\nUDP6: inuse 0\n"); }, 1000,
             true, true},
            {"an interface appeared", [&] { fake->addInterface("eth1", 0, 0); }, 1000, true, false},
            {"quiet 1 s", [] {}, 1000, false, false},
            {"quiet 2 s", [] {}, 1000, false, false},
            {"quiet 3 s", [] {}, 1000, false, false},
            {"quiet 4 s", [] {}, 1000, false, false},
            {"5 s since the census", [] {}, 1000, true, true},
            {"quiet after it", [] {}, 1000, false, false},
            {"the clock went back", [] {}, -3000, true, true},
        };
        for (const Step &step : steps) {
            const int before = source.tableReads;
            source.atRest = !step.atRest;
            step.change();
            now += step.advanceMs;
            w.tick();
            QVERIFY2((source.tableReads > before) == step.census, step.what);
            if (step.census)
                QVERIFY2(source.atRest == step.atRest, step.what);
        }

        // The connection carries 3000 B in a second: its rate is shown, and
        // after a quiet tick it reads nothing, not the rate of the tick before.
        source.received[4000] = 3000;
        fake->setCounters("eth0", eth += 3000, 0);
        now += 1000;
        w.tick();
        QCOMPARE(rateCell(), rateText(3000));
        const quint64 today = w.todayBytes;
        now += 1000;
        w.tick();
        QCOMPARE(rateCell(), rateText(0));
        QCOMPARE(w.todayBytes, today);

        // Traffic after quiet ticks: the next census counts each byte once,
        // and its rate is over the second since the last quiet reading.
        now += 1000;
        w.tick();
        source.received[4000] = 5000;
        fake->setCounters("eth0", eth += 2000, 0);
        now += 1000;
        w.tick();
        QCOMPARE(rateCell(), rateText(2000));
        QCOMPARE(w.todayBytes, today + 2000);
        QCOMPARE(w.appTraffic.totalsOf("first").session.download, 5000ULL);
    }

    // Two censuses whose tables came without counters (the kernel's dump
    // failed): the connection is neither lost nor new, and the next census
    // with counters counts what it carried since, once, over the whole time.
    void censusesWithoutCountersCountNothingTwice() {
        fake->addInterface("eth0", 0, 0);
        addConnectedProcess(*fake);
        ShownWindow shown(*fake);
        SonderiWindow &w = shown.window;
        CountingSource &source = shown.source;
        quint64 eth = 0;
        auto second = [&](quint64 received) {
            source.received[4000] = received;
            fake->setCounters("eth0", eth += 1000, 0); // traffic: a census every tick
            shown.now += 1000;
            w.tick();
        };
        second(1000); // the first census: where the connection starts
        second(2000);
        QCOMPARE(w.appTraffic.totalsOf("first").session.download, 1000ULL);
        source.countersRead = false;
        second(3000);
        second(4000);
        QCOMPARE(w.appTraffic.totalsOf("first").session.download, 1000ULL);
        source.countersRead = true;
        second(5000);
        QCOMPARE(w.appTraffic.totalsOf("first").session.download, 4000ULL);
        QCOMPARE(w.appTrafficIntervalMs, 3000);
        // The machine's 1000 B up to the first census are nobody's; since then
        // the connection carried all that the machine moved.
        QCOMPARE(w.appTraffic.notAttributedTotals().session.download, 1000ULL);
    }

    // A quiet tick after a quiet tick rebuilds no table, unless something they
    // show changed without any traffic: each row changes one thing before
    // such a tick, which comes within the census gap.
    void quietTicksRebuildWhatChanged_data() {
        QTest::addColumn<QuietChange>("change");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("nothing") << QuietChange::Nothing << false;
        QTest::newRow("the status message ended") << QuietChange::StatusMessageEnded << true;
        QTest::newRow("the day turned") << QuietChange::DayTurned << true;
        QTest::newRow("an interface went down") << QuietChange::InterfaceWentDown << true;
    }
    void quietTicksRebuildWhatChanged() {
        QFETCH(QuietChange, change);
        QFETCH(bool, rebuilt);
        fake->addInterface("eth0", 0, 0);
        addConnectedProcess(*fake);
        QDate today = QDate::currentDate(); // outlives the window, whose last flush reads it
        ShownWindow shown(*fake);
        SonderiWindow &w = shown.window;
        w.currentDate = [&today] { return today; };
        w.tick();
        w.showStatus(QStringLiteral("Rule saved")); // held until statusHoldMs
        fake->setCounters("eth0", 4000, 0);
        shown.now += 1000;
        w.tick(); // the census of the traffic, rebuilt
        QVERIFY(w.todayBytes > 0);
        shown.now += 1000;
        w.tick(); // quiet after a census: its rates go, rebuilt
        const int source = shown.source.tableReads;
        const QString marker = QStringLiteral("not rebuilt");
        w.monthCard.valueLabel->setText(marker);

        switch (change) {
        case QuietChange::Nothing:
            break;
        case QuietChange::StatusMessageEnded:
            shown.now = SonderiWindow::statusHoldMs - 1000;
            break;
        case QuietChange::DayTurned:
            today = today.addDays(1);
            break;
        case QuietChange::InterfaceWentDown:
            fake->writeFile("sys/class/net/eth0/operstate", "down\n");
            break;
        }
        shown.now += 1000;
        w.tick();
        QCOMPARE(shown.source.tableReads, source); // no census
        QCOMPARE(w.monthCard.valueLabel->text() != marker, rebuilt);
        QCOMPARE(w.statusLabel->text().startsWith(QStringLiteral("Applications:")),
                 change == QuietChange::StatusMessageEnded);
        bool down = false;
        for (int row = 0; row < w.interfacesTable->rowCount(); ++row)
            for (int column = 0; column < w.interfacesTable->columnCount(); ++column)
                if (const QTableWidgetItem *item = w.interfacesTable->item(row, column))
                    down = down || item->text().contains(QStringLiteral(", down"));
        QCOMPARE(down, change == QuietChange::InterfaceWentDown);
    }

    // Without the kernel's socket counts (this tree has none) no tick is
    // quiet: a shown window takes the census every tick.
    void everyTickWithoutSocketCounts() {
        fake->addInterface("eth0", 0, 0);
        fake->addProcess(100, "first", "/usr/bin/first");
        fake->addTcpOwned(100, 8080);
        fake->writeSocketTables();
        ShownWindow shown(*fake);
        SonderiWindow &w = shown.window;
        CountingSource &source = shown.source;
        qint64 &now = shown.now;
        for (int i = 1; i <= 3; ++i) {
            now += 1000;
            w.tick();
            QCOMPARE(source.tableReads, i);
        }
    }
};

QTEST_MAIN(HiddenCensusTest)
#include "test_hidden_census.moc"
