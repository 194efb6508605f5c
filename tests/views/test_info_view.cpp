/*
 * Checks the text the window's details panel shows for a selected dashboard row, and the helpers
 * that format TCP states and addresses. Most tests fill a fake system with processes and sockets,
 * open a window on it, assign the window's application records by hand, rebuild the table and
 * compare the panel's whole text with one built by the helpers here. The panel draws on several
 * sources: the records, the table's cells, the rules and the fake socket tables. A test therefore
 * has to keep the records' socket counts in step with the sockets it adds. The fake system is
 * filled before the window opens unless a change under an open window is the point.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// The first lines of the details text, as the template lays them out.
QString detailsHead(const QString &pid, int tcp, int udp, const QString &dl, const QString &ul,
                    const QString &sockets, const QString &priority = QStringLiteral("Normal"),
                    const QString &dlLimit = QStringLiteral("Off"),
                    const QString &ulLimit = QStringLiteral("Off"),
                    const QString &blocked = QStringLiteral("No")) {
    // The defaults describe an application without a rule, so a test names only what differs. The
    // text is joined with + instead of numbered placeholders, so a value such as "%8" in
    // `priority` reaches the expected text untouched.
    return QStringLiteral("PID: ") + pid + QStringLiteral("\nTCP: ") + QString::number(tcp) +
           QStringLiteral("    UDP: ") + QString::number(udp) + QStringLiteral("\nDL: ") + dl +
           QStringLiteral("    UL: ") + ul + QStringLiteral("\nSockets: ") + sockets +
           QStringLiteral("\nPriority: ") + priority + QStringLiteral("\nDL Limit: ") + dlLimit +
           QStringLiteral("\nUL Limit: ") + ulLimit + QStringLiteral("\nBlocked: ") + blocked;
}

// With no lines the heading goes too, so the result can be appended unconditionally to any
// expected text. The leading blank line separates the list from whatever comes before it.
QString connectionsBlock(const QStringList &lines) {
    return lines.isEmpty() ? QString()
                           : QStringLiteral("\n\nConnections:\n") + lines.join(QLatin1Char('\n'));
}

} // namespace

// Each test function opens at most one window, kept in a member so that the helpers can reach it.
// The helpers dereference it unchecked, so open() has to come before rowsOf(), hasPanel() and
// details().
class InfoViewTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> window;
    // Milliseconds, handed to the window as its time source by detailsFollowTheTicks alone, so
    // that ages can be stepped exactly instead of waited for.
    qint64 clock = 0;
    // The inode is what ties a socket table row to the process holding it, so no two sockets may
    // share one.
    quint64 nextInode = 50000;
    // Sockets given to each process so far. operator[] starts a new pid at 0, so its first
    // descriptor is 3, its second 4.
    QMap<quint32, int> nextFd;

    // Returns a reference to the window the member owns. It stays valid until tearDown() or
    // another open().
    SonderiWindow &open() {
        window = std::make_unique<SonderiWindow>(fake->source());
        return *window;
    }

    // Socket table rows owned by a process of the fake system.
    void ownTcp(quint32 pid, const QString &localIp, quint16 localPort, const QString &remoteIp,
                quint16 remotePort, int linuxState) {
        // The same inode goes into the table row and the process's descriptor; without the second
        // call the row would belong to nobody. `linuxState` uses the kernel's numbering, where 1
        // is established, not the numbering tcpStateName() takes, where established is 5.
        const quint64 inode = nextInode++;
        fake->addTcp(localIp, localPort, remoteIp, remotePort, linuxState, inode);
        fake->addSocketFd(pid, 3 + nextFd[pid]++, inode);
    }
    // UDP rows carry no remote end and no state, which is why their lines read "-> -  Open".
    void ownUdp(quint32 pid, const QString &localIp, quint16 localPort) {
        const quint64 inode = nextInode++;
        fake->addUdp(localIp, localPort, inode);
        fake->addSocketFd(pid, 3 + nextFd[pid]++, inode);
    }

    // Rebuilds the table from `apps` and returns the rows that list `name`.
    QList<int> rowsOf(const QString &name) {
        // The rebuild comes first because the rows reflect `apps` only after it, and it also
        // overwrites cells a test has edited. Row numbers from an earlier call may be out of date
        // afterwards.
        window->refreshDashboard();
        QList<int> rows;
        for (int r = 0; r < window->appTable->rowCount(); ++r) {
            // A cell may be missing, and the name cell's text is padded, hence the null check and
            // the trimming before an exact comparison.
            const QTableWidgetItem *item = window->appTable->item(r, 0);
            if (item && item->text().trimmed() == name)
                rows.append(r);
        }
        // In table order, and empty when nothing matches; callers then use value(0, -1), so a
        // missing row becomes -1 instead of an out-of-range access.
        return rows;
    }

    // Checked with QVERIFY right after open(), so a missing widget ends the test with a failure
    // instead of a null dereference.
    bool hasPanel() const {
        return window->appTable && window->infoTitleLabel && window->infoDetailsLabel;
    }

    QString details() const { return window->infoDetailsLabel->text(); }

protected:
    // Restarting at 50000 matters beyond tidiness: detailsFollowTheTicks removes and re-adds its
    // first socket by that literal inode.
    void setUp() override {
        nextInode = 50000;
        nextFd.clear();
    }
    // The window reads from the fake system and, in one test, from `clock`, so it is ended with
    // the test that opened it and does not linger into the next.
    void tearDown() override { window.reset(); }

private slots:

    void stateNames_data() {
        QTest::addColumn<quint32>("state");
        QTest::addColumn<QString>("text");
        // Order is the test here: a name's index plus one is its state number, so "Closed" is 1,
        // "Established" (index 4) is 5 and "Delete" is 12.
        const QStringList names{"Closed",      "Listen",     "Syn sent",   "Syn received",
                                "Established", "Fin wait 1", "Fin wait 2", "Close wait",
                                "Closing",     "Last ack",   "Time wait",  "Delete"};
        for (int i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(names[i])) << quint32(i + 1) << names[i];
        // 0 and 13 sit just outside the valid range 1 to 12. The largest 32-bit value would turn
        // into -1 if it were handled as a signed index.
        QTest::newRow("zero") << 0u << "Unknown";
        QTest::newRow("above the table") << 13u << "Unknown";
        QTest::newRow("huge") << 0xFFFFFFFFu << "Unknown";
    }
    void stateNames() {
        QFETCH(quint32, state);
        QFETCH(QString, text);
        QCOMPARE(tcpStateName(state), text);
    }

    void addresses_data() {
        QTest::addColumn<QString>("dotted");
        QTest::newRow("private") << "192.168.1.20";
        QTest::newRow("any") << "0.0.0.0";
        QTest::newRow("loopback") << "127.0.0.1";
        QTest::newRow("broadcast") << "255.255.255.255";
        // Reversed bytes would show as 40.30.20.10. The any and broadcast addresses read the same
        // both ways and could not reveal that.
        QTest::newRow("asymmetric bytes") << "10.20.30.40";
    }
    void addresses() {
        QFETCH(QString, dotted);
        QCOMPARE(formatIpv4(ipv4(dotted)), dotted);
    }

    void thisPcRow() {
        fake->addInterface("eth0", 0, 0);
        // Present but virtual, so the automatic choice is expected to leave it out and name eth0
        // alone.
        fake->addVirtualInterface("docker0", 0, 0);
        SonderiWindow &w = open();
        QVERIFY(hasPanel());
        w.showSystemRow = true;
        // Shown in units of 1024: 2048 gives "2.0 KB/s" and 1536 gives "1.5 KB/s".
        w.lastDownloadBytes = 2048;
        w.lastUploadBytes = 1536;
        // The machine row's expected socket figure is 2, matching the two records here and not the
        // 4 sockets they add up to. Its TCP and UDP counts stay 0 and no connections are listed,
        // although chat owns one.
        w.apps = {{"chat", "/usr/bin/chat", 4242, 3, 0}, {"mail", "/usr/bin/mail", 4243, 1, 0}};
        ownTcp(4242, "10.0.0.2", 50001, "93.184.216.34", 443, 1);
        const QList<int> rows = rowsOf(QStringLiteral("This PC"));
        QCOMPARE(rows, QList<int>{0});
        // Selecting the row is what fills the panel.
        w.appTable->setCurrentCell(1, 0);
        // Qt signals a current cell change only when the cell really changes, so the test moves to
        // row 1 first. If row 0 were already current, selecting it would not fill the panel.
        w.appTable->setCurrentCell(0, 0);
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("This PC"));
        // The system overview names the interfaces the totals are counted on.
        QCOMPARE(details(), detailsHead("-", 0, 0, "2.0 KB/s", "1.5 KB/s", "2") +
                                "\nCounted interfaces (automatic): eth0");
        // An explicit choice is shown as given: the virtual docker0 is accepted, and wwan0, which
        // the fake system does not have, is marked absent. The current row does not change, so the
        // panel is refilled by a direct call.
        w.countedInterfaces = {"docker0", "wwan0"};
        w.showAppDetails(0);
        QVERIFY(details().endsWith("\nCounted interfaces (chosen): docker0, wwan0 (absent)"));
    }

    // TCP lines first, one bound of five for the whole list.
    void connectionLines_data() {
        QTest::addColumn<int>("tcp");
        QTest::addColumn<int>("udp");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("7 TCP and 2 UDP")
            << 7 << 2
            << QStringList{"TCP  10.0.0.2:50001 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50002 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50003 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50004 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50005 -> 93.184.216.34:443  Established"};
        // The two TCP lines leave 5 - 2 = 3 places, so the fourth UDP socket, port 6004, is
        // dropped.
        QTest::newRow("2 TCP and 4 UDP")
            << 2 << 4
            << QStringList{"TCP  10.0.0.2:50001 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50002 -> 93.184.216.34:443  Established",
                           "UDP  0.0.0.0:6001 -> -  Open", "UDP  0.0.0.0:6002 -> -  Open",
                           "UDP  0.0.0.0:6003 -> -  Open"};
        // The boundary case: TCP uses up all five places and leaves 5 - 5 = 0 for the one UDP
        // socket.
        QTest::newRow("exactly five TCP, UDP left out")
            << 5 << 1
            << QStringList{"TCP  10.0.0.2:50001 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50002 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50003 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50004 -> 93.184.216.34:443  Established",
                           "TCP  10.0.0.2:50005 -> 93.184.216.34:443  Established"};
        QTest::newRow("UDP only") << 0 << 2
                                  << QStringList{"UDP  0.0.0.0:6001 -> -  Open",
                                                 "UDP  0.0.0.0:6002 -> -  Open"};
        QTest::newRow("no socket left: no heading") << 0 << 0 << QStringList{};
    }
    void connectionLines() {
        QFETCH(int, tcp);
        QFETCH(int, udp);
        QFETCH(QStringList, lines);
        // Another process's sockets come first and in between in both tables.
        fake->addProcess(4242, "chat", "/usr/bin/chat");
        fake->addProcess(777, "other", "/usr/bin/other");
        ownTcp(777, "10.0.0.2", 40000, "1.1.1.1", 53, 1);
        ownUdp(777, "0.0.0.0", 5000);
        // With 7 TCP sockets the first five added are ports 40000, 50001, 41001, 50002 and 41002,
        // and only two of those are chat's. Taking five rows first and filtering by process
        // afterwards would therefore lose lines.
        for (int i = 1; i <= tcp; ++i) {
            ownTcp(4242, "10.0.0.2", quint16(50000 + i), "93.184.216.34", 443, 1);
            ownTcp(777, "10.0.0.2", quint16(41000 + i), "1.1.1.1", 53, 1);
        }
        for (int i = 1; i <= udp; ++i) {
            ownUdp(4242, "0.0.0.0", quint16(6000 + i));
            ownUdp(777, "0.0.0.0", quint16(7000 + i));
        }
        SonderiWindow &w = open();
        QVERIFY(hasPanel());
        // The counts come from these records, not from the listed lines: with 7 TCP and 2 UDP the
        // head says 7, 2 and 9 sockets while five lines follow. The other process has one more of
        // each for the sockets added before the loops.
        w.apps = {{"chat", "/usr/bin/chat", 4242, quint32(tcp), quint32(udp)},
                  {"other", "/usr/bin/other", 777, quint32(tcp + 1), quint32(udp + 1)}};
        const QList<int> rows = rowsOf(QStringLiteral("chat"));
        QCOMPARE(rows.size(), 1);
        w.showAppDetails(rows[0]);
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("chat"));
        QCOMPARE(details(),
                 detailsHead("4242", tcp, udp, "0 B/s", "0 B/s", QString::number(tcp + udp)) +
                     QStringLiteral("\nPath: /usr/bin/chat") + connectionsBlock(lines));
        // Looking the rule up does not create one.
        QVERIFY(!w.rules.contains(QStringLiteral("chat")));
    }

    // The chosen application's figures follow each rebuild of the table, as
    // its row does; the connection lines are read again when it is chosen,
    // when its socket counts change and when they are 5 s old, not by every
    // tick.
    void detailsFollowTheTicks() {
        fake->addProcess(4242, "chat", "/usr/bin/chat");
        ownTcp(4242, "10.0.0.2", 50001, "93.184.216.34", 443, 1);
        SonderiWindow &w = open();
        // A member: the window's last flush, after this function, reads it.
        clock = 100000;
        // Replaced before anything is selected, so the first reading of the connection lines is
        // already stamped with the test's clock.
        w.monotonicMs = [this] { return clock; };
        QVERIFY(hasPanel());
        w.apps = {{"chat", "/usr/bin/chat", 4242, 1, 0}};
        w.selectAppAtRow(rowsOf(QStringLiteral("chat")).value(0, -1));
        const QString path = QStringLiteral("\nPath: /usr/bin/chat");
        const QString one = QStringLiteral("TCP  10.0.0.2:50001 -> 93.184.216.34:443  Established");
        QCOMPARE(details(),
                 detailsHead("4242", 1, 0, "0 B/s", "0 B/s", "1") + path + connectionsBlock({one}));

        // A tick: 3000 bytes down in one second, and a second connection.
        TcpSocketRow socket;
        // Both readings below carry the same cookie, which marks them as the same socket, so the
        // second can be measured against the first.
        socket.cookie = 1;
        socket.pid = 4242;
        socket.hasByteCounts = true;
        socket.localAddress = ipv4(QStringLiteral("10.0.0.2"));
        // The list of closed sockets is available but empty, so all the traffic comes from the
        // open one.
        ClosedTcpSockets closed;
        closed.available = true;
        // The first reading, at 0 bytes, is the baseline. The second finds 3000, and 3000 bytes in
        // the 1000 ms set below are 3000 / 1024, about 2.9 KB/s; the period, day and session
        // totals get the same 2.9 KB.
        w.appTraffic.update(appTrafficReading({socket}, closed, w.apps));
        socket.bytesReceived = 3000;
        w.appTraffic.update(appTrafficReading({socket}, closed, w.apps));
        w.appTrafficIntervalMs = 1000;
        ownTcp(4242, "10.0.0.2", 50002, "93.184.216.34", 443, 1);
        // The record's count has to be raised by hand along with the socket, since the change from
        // 1 to 2 is what has the lines read again while the clock stands still.
        w.apps = {{"chat", "/usr/bin/chat", 4242, 2, 0}};
        w.refreshDashboard();
        const QString totals = QStringLiteral("\n\nThis period: 2.9 KB down, 0 B up\nToday: 2.9 KB "
                                              "down, 0 B up\nThis session: 2.9 KB down, 0 B up");
        const QString two = QStringLiteral("TCP  10.0.0.2:50002 -> 93.184.216.34:443  Established");
        // The count went from 1 to 2: the lines are read again.
        QCOMPARE(details(), detailsHead("4242", 2, 0, "2.9 KB/s", "0 B/s", "2") + path + totals +
                                connectionsBlock({one, two}));

        // A connection changes its state, the counts stay: the lines wait
        // until they are 5 s old.
        fake->removeSocket(50000);
        // State 8 is close wait in the kernel's numbering. Keeping inode 50000 leaves the row with
        // chat, whose descriptor was registered by ownTcp(), and the counts stay at 2.
        fake->addTcp("10.0.0.2", 50001, "93.184.216.34", 443, 8, 50000); // close wait
        // The lines were last read at 100000, so at 104000 they are 4 s old and the panel must
        // still show the old state.
        clock += 4000;
        w.refreshDashboard();
        QCOMPARE(details(), detailsHead("4242", 2, 0, "2.9 KB/s", "0 B/s", "2") + path + totals +
                                connectionsBlock({one, two}));
        // At 105000 the lines are exactly 5000 ms old, which already counts as old enough. The
        // re-added row now comes last in the table, so the two lines change places.
        clock += 1000;
        w.refreshDashboard();
        const QString closing =
            QStringLiteral("TCP  10.0.0.2:50001 -> 93.184.216.34:443  Close wait");
        QCOMPARE(details(), detailsHead("4242", 2, 0, "2.9 KB/s", "0 B/s", "2") + path + totals +
                                connectionsBlock({two, closing}));

        // Chosen again: read at once.
        fake->removeSocket(50000);
        // The clock has not moved since the last reading and the counts are unchanged, so only
        // choosing the application again can bring the established state back.
        fake->addTcp("10.0.0.2", 50001, "93.184.216.34", 443, 1, 50000);
        w.selectAppAtRow(rowsOf(QStringLiteral("chat")).value(0, -1));
        QCOMPARE(details(), detailsHead("4242", 2, 0, "2.9 KB/s", "0 B/s", "2") + path + totals +
                                connectionsBlock({two, one}));
    }

    void endpoints_data() {
        QTest::addColumn<bool>("isTcp");
        QTest::addColumn<QString>("localIp");
        QTest::addColumn<int>("localPort");
        QTest::addColumn<QString>("remoteIp");
        QTest::addColumn<int>("remotePort");
        QTest::addColumn<int>("linuxState");
        QTest::addColumn<QString>("line");
        QTest::newRow("UDP on all addresses")
            << false << "0.0.0.0" << 5353 << "" << 0 << 0 << "UDP  0.0.0.0:5353 -> -  Open";
        // The kernel's 10 must come out as "Listen", which is 2 in tcpStateName()'s numbering, so
        // this row and "time wait" (6, there 11) cover the translation between the two.
        QTest::newRow("listening TCP") << true << "0.0.0.0" << 8080 << "0.0.0.0" << 0 << 10
                                       << "TCP  0.0.0.0:8080 -> 0.0.0.0:0  Listen";
        QTest::newRow("established TCP")
            << true << "192.168.1.20" << 51000 << "93.184.216.34" << 443 << 1
            << "TCP  192.168.1.20:51000 -> 93.184.216.34:443  Established";
        QTest::newRow("time wait") << true << "127.0.0.1" << 40404 << "127.0.0.1" << 631 << 6
                                   << "TCP  127.0.0.1:40404 -> 127.0.0.1:631  Time wait";
        // 258 is 0x0102; with its bytes swapped it would show as 513.
        QTest::newRow("port bytes not swapped")
            << false << "127.0.0.1" << 258 << "" << 0 << 0 << "UDP  127.0.0.1:258 -> -  Open";
        // The top of the 16-bit range, which a signed 16-bit port would show as -1.
        QTest::newRow("highest port")
            << false << "10.1.2.3" << 65535 << "" << 0 << 0 << "UDP  10.1.2.3:65535 -> -  Open";
        // The brackets keep the address's own colons apart from the one before the port.
        QTest::newRow("IPv6 TCP in brackets")
            << true << "2001:db8::20" << 51000 << "2606:2800:220:1::34" << 443 << 1
            << "TCP  [2001:db8::20]:51000 -> [2606:2800:220:1::34]:443  Established";
        QTest::newRow("IPv6 UDP on all addresses")
            << false << "::" << 5353 << "" << 0 << 0 << "UDP  [::]:5353 -> -  Open";
        // A mapped address stays in its IPv6 form with brackets and is not shortened to plain
        // dotted IPv4.
        QTest::newRow("IPv4-mapped IPv6")
            << true << "::ffff:192.168.1.20" << 40000 << "::ffff:10.0.0.1" << 80 << 1
            << "TCP  [::ffff:192.168.1.20]:40000 -> [::ffff:10.0.0.1]:80  Established";
    }
    void endpoints() {
        QFETCH(bool, isTcp);
        QFETCH(QString, localIp);
        QFETCH(int, localPort);
        QFETCH(QString, remoteIp);
        QFETCH(int, remotePort);
        QFETCH(int, linuxState);
        QFETCH(QString, line);
        fake->addProcess(31, "svc", "/usr/sbin/svc");
        if (isTcp)
            ownTcp(31, localIp, quint16(localPort), remoteIp, quint16(remotePort), linuxState);
        else
            ownUdp(31, localIp, quint16(localPort));
        SonderiWindow &w = open();
        QVERIFY(hasPanel());
        // Makes sure exactly one connection is found before its text is judged; 31 is the pid and
        // 5 the same bound the panel uses.
        const QVector<ConnectionRow> rows = w.listConnections(31, 5);
        QCOMPARE(rows.size(), 1);
        w.apps = {{"svc", "/usr/sbin/svc", 31, isTcp ? 1u : 0u, isTcp ? 0u : 1u}};
        w.showAppDetails(rowsOf(QStringLiteral("svc")).value(0, -1));
        // Comparing only the end is enough here, as the head is covered elsewhere, and it also
        // shows that nothing follows the single line.
        QVERIFY2(details().endsWith(QStringLiteral("\n\nConnections:\n") + line),
                 qPrintable(details()));
    }

    // Two processes of one name: each row describes its own process.
    void sameNameProcesses_data() {
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first row")
            << 0
            << detailsHead("300", 2, 1, "0 B/s", "0 B/s", "3") +
                   QStringLiteral("\nPath: /opt/a/worker") +
                   connectionsBlock({"TCP  10.0.0.9:7001 -> 10.0.0.1:80  Established",
                                     "UDP  0.0.0.0:7003 -> -  Open"});
        QTest::newRow("second row")
            << 1
            << detailsHead("200", 1, 0, "0 B/s", "0 B/s", "1") +
                   QStringLiteral("\nPath: /opt/b/worker") +
                   connectionsBlock({"TCP  10.0.0.9:8001 -> 10.0.0.1:80  Established"});
    }
    void sameNameProcesses() {
        QFETCH(int, occurrence);
        QFETCH(QString, expected);
        fake->addProcess(300, "worker", "/opt/a/worker");
        fake->addProcess(200, "worker", "/opt/b/worker");
        // Process 200's socket is added first although its row comes second. Looking sockets or
        // paths up by name, or by position in the socket table, would mix the two up; only the pid
        // tells them apart.
        ownTcp(200, "10.0.0.9", 8001, "10.0.0.1", 80, 1);
        ownTcp(300, "10.0.0.9", 7001, "10.0.0.1", 80, 1);
        ownUdp(300, "0.0.0.0", 7003);
        SonderiWindow &w = open();
        QVERIFY(hasPanel());
        w.apps = {{"worker", "/opt/a/worker", 300, 2, 1}, {"worker", "/opt/b/worker", 200, 1, 0}};
        const QList<int> rows = rowsOf(QStringLiteral("worker"));
        QCOMPARE(rows.size(), 2);
        w.showAppDetails(rows[occurrence]);
        QCOMPARE(details(), expected);
    }

    void emptyPathStillListsSockets() {
        fake->addProcess(55, "daemon", QString());
        ownUdp(55, "0.0.0.0", 6100);
        SonderiWindow &w = open();
        QVERIFY(hasPanel());
        w.apps = {{"daemon", QString(), 55, 0, 1}};
        w.showAppDetails(rowsOf(QStringLiteral("daemon")).value(0, -1));
        // Without an executable path the "Path:" line is left out entirely, and the connections
        // follow the head directly.
        QCOMPARE(details(), detailsHead("55", 0, 1, "0 B/s", "0 B/s", "1") +
                                connectionsBlock({"UDP  0.0.0.0:6100 -> -  Open"}));
    }

    // Missing cells: the row has no name (as while the table is refilled).
    void missingCells_data() {
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<QString>("dl");
        QTest::addColumn<QString>("ul");
        QTest::addColumn<QString>("sockets");
        // The rate cells left in place are the application's own (nothing
        // measured), not the machine's.
        QTest::newRow("name cell only") << QList<int>{0} << "0 B/s"
                                        << "0 B/s"
                                        << "4";
        QTest::newRow("name and rate cells") << QList<int>{0, 1, 2} << "0 B/s"
                                             << "0 B/s"
                                             << "4";
        // Column 7 holds the sockets figure. While the cell exists its 3 + 1 = 4 is shown even
        // without a name; once it is gone the panel falls back to "0", as the rates fall back to
        // "0 B/s".
        QTest::newRow("every read cell") << QList<int>{0, 1, 2, 7} << "0 B/s"
                                         << "0 B/s"
                                         << "0";
    }
    void missingCells() {
        QFETCH(QList<int>, removed);
        QFETCH(QString, dl);
        QFETCH(QString, ul);
        QFETCH(QString, sockets);
        fake->addProcess(88, "chat", "/usr/bin/chat");
        ownTcp(88, "10.0.0.2", 50001, "93.184.216.34", 443, 1);
        SonderiWindow &w = open();
        QVERIFY(hasPanel());
        // This puts chat in row 0, the place the machine row would otherwise take, so treating row
        // 0 as the machine would be noticed: the rates set below would appear as 2.0 and 1.5 KB/s.
        w.showSystemRow = false;
        w.lastDownloadBytes = 2048;
        w.lastUploadBytes = 1536;
        w.apps = {{"chat", "/usr/bin/chat", 88, 3, 1}};
        const int row = rowsOf(QStringLiteral("chat")).value(0, -1);
        QCOMPARE(row, 0);
        // takeItem() hands ownership to the caller, so the item must be deleted here; the table
        // then returns null for that cell.
        for (int column : removed)
            delete w.appTable->takeItem(row, column);
        w.showAppDetails(row);
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("System overview"));
        QCOMPARE(details(), detailsHead("-", 0, 0, dl, ul, sockets) +
                                "\nCounted interfaces (automatic): none");
    }

    // Values holding "%" sequences or markup are shown as they are.
    void valuesShownLiterally_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dlCell");
        QTest::addColumn<QString>("socketsCell");
        QTest::addColumn<QString>("priority");
        // Filling a template by successive QString::arg() calls would replace a placeholder that
        // arrived inside an earlier value, so these names and paths would come out altered.
        QTest::newRow("name and path with placeholders") << "a%1b"
                                                         << "/srv/%2/x%10"
                                                         << ""
                                                         << ""
                                                         << "High";
        QTest::newRow("edited rate cell") << "chat"
                                          << "/usr/bin/chat"
                                          << "%7 %8"
                                          << ""
                                          << "Low";
        QTest::newRow("edited sockets cell") << "chat"
                                             << "/usr/bin/chat"
                                             << ""
                                             << "%1%10"
                                             << "Normal";
        QTest::newRow("priority with placeholders") << "chat"
                                                    << "/usr/bin/chat"
                                                    << ""
                                                    << ""
                                                    << "%8 %9 %10";
        QTest::newRow("markup") << "<b>x</b>"
                                << "/tmp/<i>y</i>"
                                << "<u>1</u>"
                                << ""
                                << "High";
    }
    void valuesShownLiterally() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, dlCell);
        QFETCH(QString, socketsCell);
        QFETCH(QString, priority);
        SonderiWindow &w = open();
        QVERIFY(hasPanel());
        // Pid 0 is shown as "-". The one TCP socket is still counted in the head, but no
        // connection lines are expected for it.
        w.apps = {{name, path, 0, 1, 0}};
        // The rule must exist under the same name before the table is rebuilt and the details are
        // read. The limit shows only as "On"; its 300 does not appear in the text.
        AppRule &rule = w.rules[name];
        rule.dlLimit = true;
        rule.dlKbps = 300;
        rule.blocked = true;
        rule.priority = priority;
        const int row = rowsOf(name).value(0, -1);
        // Greater than 0, not merely found: row 0 belongs to the machine row, and -1 would mean
        // that the name is not listed.
        QVERIFY(row > 0);
        // Edited after the rebuild in rowsOf(), which would overwrite it. The panel takes the
        // rates and the sockets figure from the cells but the TCP count from the record, so that
        // count stays 1 whatever the cell says.
        if (!dlCell.isEmpty())
            w.appTable->item(row, 1)->setText(dlCell);
        if (!socketsCell.isEmpty())
            w.appTable->item(row, 7)->setText(socketsCell);
        w.showAppDetails(row);

        QCOMPARE(w.infoTitleLabel->text(), name);
        QCOMPARE(details(), detailsHead("-", 1, 0, dlCell.isEmpty() ? "0 B/s" : dlCell, "0 B/s",
                                        socketsCell.isEmpty() ? "1" : socketsCell, priority, "On",
                                        "Off", "Yes") +
                                QStringLiteral("\nPath: ") + path);
        // The text comparisons cannot show this: text() returns the markup unchanged even when the
        // label renders it. A QLabel left to detect the format by itself would draw "<b>x</b>" as
        // a bold x.
        QCOMPARE(w.infoTitleLabel->textFormat(), Qt::PlainText);
        QCOMPARE(w.infoDetailsLabel->textFormat(), Qt::PlainText);
    }

    void rowOutsideTheTableChangesNothing_data() {
        // A negative offset is used as the row itself; the others are added to the row count, so 0
        // gives the first index past the last row.
        QTest::addColumn<int>("offset");
        QTest::newRow("no current row") << -1;
        QTest::newRow("just past the end") << 0;
        QTest::newRow("far past the end") << 5;
    }
    void rowOutsideTheTableChangesNothing() {
        QFETCH(int, offset);
        SonderiWindow &w = open();
        QVERIFY(hasPanel());
        w.apps = {{"chat", "/usr/bin/chat", 4242, 1, 0}};
        w.refreshDashboard();
        // Placed after the rebuild, so the marker texts can only be lost through the call under
        // test. Clearing the panel would fail the test just as filling it would.
        w.infoTitleLabel->setText(QStringLiteral("kept title"));
        w.infoDetailsLabel->setText(QStringLiteral("kept details"));
        w.showAppDetails(offset < 0 ? offset : w.appTable->rowCount() + offset);
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("kept title"));
        QCOMPARE(details(), QStringLiteral("kept details"));
    }
};

// Supplies main() with an application object, which must exist before widgets are created. The moc
// output is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(InfoViewTest)
#include "test_info_view.moc"
