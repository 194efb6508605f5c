// The per-application accountant on scripted readings: each case is a few
// ticks of sockets and closing sockets and what each tick must count.

#include "fixtures.h"

#include "monitor/app_traffic_accountant.h"

#include <QHostAddress>
#include <QTest>

#include <arpa/inet.h>

namespace {

// One scripted tick. readingOf() turns the input fields into a reading; ticks() compares the
// outcome with expected and unmatched. The flags incomplete and available serve both ways: they go
// into the reading, and the tick must report them back unchanged.
struct Step {
    QVector<TcpSocketRow> open;
    QVector<TcpSocketRow> closed;
    QHash<quint32, QString> names;
    // Stays zero in the table cases, where ticks() does not look at the unattributed rest. The
    // tests that drive AppTrafficAccountant set it.
    ByteCounts machine;
    bool incomplete = false;
    bool available = true;
    bool countersRead = true;
    // What the tick counts: "app down/up" per application, by name, and the
    // bytes of closed connections tied to none.
    QString expected;
    ByteCounts unmatched;
};

// Pids 20 and 21 have different names so that a case can tell which of two owners was chosen. Pid
// 0 is absent: rows use it for a socket whose process is not known.
const QHash<quint32, QString> standardNames{
    {10, "browser"}, {20, "mail"}, {21, "mail-helper"}, {30, "server"}};

// The cases fill this by position, so the field order is part of every table row, and a new field
// belongs at the end with a default. The defaults describe an established connection with counters
// between two different addresses, which is one that counts.
struct Socket {
    quint64 cookie;
    quint32 pid;
    // Both counters are running totals of the socket, not bytes per tick. Growth in received
    // becomes download, growth in acked becomes upload.
    quint64 received;
    quint64 acked;
    QString local = QStringLiteral("192.0.2.10");
    quint16 port = 40000;
    quint32 state = TcpEstablished;
    bool counted = true;
    QString remote = QStringLiteral("198.51.100.1");
};

// `text` into the row's IPv4 or IPv6 address fields.
void setAddress(const QString &text, bool &ipv6, quint32 &v4, Ipv6Bytes &v6) {
    const QHostAddress address(text);
    ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (ipv6) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::copy(bytes.c, bytes.c + 16, v6.begin());
    } else {
        // toIPv4Address() answers in host byte order while the row is filled in network order. The
        // IPv6 bytes above are in network order already and are copied as they are.
        v4 = htonl(address.toIPv4Address());
    }
}

TcpSocketRow row(const Socket &s) {
    TcpSocketRow r;
    r.cookie = s.cookie;
    r.pid = s.pid;
    r.bytesReceived = s.received;
    r.bytesAcked = s.acked;
    r.hasByteCounts = s.counted;
    r.state = s.state;
    r.localPort = htons(s.port);
    setAddress(s.local, r.ipv6, r.localAddress, r.localAddress6);
    // The row has a single ipv6 flag, set from the local address, so the remote's family is
    // dropped here. A case that depends on the remote end of an IPv6 socket has to name an IPv6
    // remote, as the own6 rows do.
    bool remoteIpv6 = false;
    setAddress(s.remote, remoteIpv6, r.remoteAddress, r.remoteAddress6);
    return r;
}

// Fills in what the cases share. Flags, machine bytes and names that differ are changed on the
// returned Step, as there is no parameter for them.
Step step(std::initializer_list<Socket> open, std::initializer_list<Socket> closed,
          const QString &expected, ByteCounts unmatched = {}) {
    Step s;
    for (const Socket &socket : open)
        s.open.append(row(socket));
    for (const Socket &socket : closed)
        s.closed.append(row(socket));
    s.names = standardNames;
    s.expected = expected;
    s.unmatched = unmatched;
    return s;
}

// Gives text such as "browser 300/100, mail 5/0". An application listed with no bytes would show
// as "0/0", so an expected "" also demands that the tick lists no application at all.
QString describe(const AppTrafficTick &tick) {
    QStringList parts;
    for (auto it = tick.apps.cbegin(); it != tick.apps.cend(); ++it)
        parts.append(QStringLiteral("%1 %2/%3").arg(it.key()).arg(it->download).arg(it->upload));
    // Makes the text independent of the order in which the container is walked.
    parts.sort();
    return parts.join(QStringLiteral(", "));
}

AppTrafficReading readingOf(const Step &s) {
    AppTrafficReading reading;
    reading.available = s.available;
    reading.countersRead = s.countersRead;
    reading.sockets = s.open;
    reading.closed = s.closed;
    reading.closedIncomplete = s.incomplete;
    reading.appNames = s.names;
    reading.machine = s.machine;
    // Day and period are fixed so that repeated readings cause no rollover; totals() overwrites
    // both.
    reading.day = QStringLiteral("2026-12-18");
    reading.period = QStringLiteral("2026-12");
    return reading;
}

} // namespace

// QTest keeps column values by metatype, so addColumn and QFETCH need the list of steps
// registered. It stands outside the unnamed namespace, after Step is complete.
Q_DECLARE_METATYPE(QVector<Step>)

class AppTrafficAccountantTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before ticks() and then runs ticks() once per row, each run with a fresh
    // state. That is why most rows begin with a step that expects nothing: it sets the baseline.
    void ticks_data() {
        QTest::addColumn<QVector<Step>>("steps");

        // The 1000/500 present at the first reading is the baseline, not traffic. The next tick
        // gives 1500 - 1000 = 500 and 700 - 500 = 200.
        QTest::newRow("a socket of the first reading counts from that reading") << QVector<Step>{
            step({{1, 10, 1000, 500}}, {}, ""), step({{1, 10, 1500, 700}}, {}, "browser 500/200"),
            step({{1, 10, 1600, 700}}, {}, "browser 100/0")};
        // The empty first step matters: it proves the socket was not there before. Without it,
        // 300/100 would be the baseline and count nothing.
        QTest::newRow("a socket that opened since the previous reading counts whole")
            << QVector<Step>{step({}, {}, ""), step({{1, 10, 300, 100}}, {}, "browser 300/100")};
        // The closing row has pid 0, so browser can come only from what was remembered for cookie
        // 1. It adds 250 - 200 = 50 and 30 - 20 = 10.
        QTest::newRow("closes between ticks: final counters less what was counted")
            << QVector<Step>{step({{1, 10, 100, 10}}, {}, ""),
                             step({{1, 10, 200, 20}}, {}, "browser 100/10"),
                             step({}, {{1, 0, 250, 30}}, "browser 50/10")};
        QTest::newRow("opened and closed between readings, nobody's port") << QVector<Step>{
            step({}, {}, ""), step({}, {{9, 0, 400, 40}}, "", ByteCounts{400, 40})};
        QTest::newRow("opened and closed between readings on an application's listening port")
            << QVector<Step>{
                   step({{5, 30, 0, 0, "0.0.0.0", 8080, TcpListen}}, {}, ""),
                   step({{5, 30, 0, 0, "0.0.0.0", 8080, TcpListen}},
                        {{9, 0, 400, 40, "192.0.2.10", 8080}, {8, 0, 7, 0, "192.0.2.10", 8081}},
                        "server 400/40", ByteCounts{7, 0})};
        // The second reading no longer lists the listener, so the match has to come from the
        // reading before. The wildcard here is the IPv6 one.
        QTest::newRow("a listener that closed still claims its port for one reading")
            << QVector<Step>{step({{5, 30, 0, 0, "::", 8080, TcpListen}}, {}, ""),
                             step({}, {{9, 0, 400, 40, "2001:db8::1", 8080}}, "server 400/40")};
        // The closing is not unmatched either, and the second step shows that it is not held back
        // for a later tick.
        QTest::newRow("closings before the first reading count nothing")
            << QVector<Step>{step({}, {{9, 0, 400, 40}}, ""), step({}, {}, "")};
        // After the drop from 1000 to 50 the lower values become the new baseline: 80 - 50 = 30
        // and 30 - 20 = 10.
        QTest::newRow("counter went down (a reused cookie): nothing, then from there")
            << QVector<Step>{step({{1, 10, 1000, 1000}}, {}, ""), step({{1, 10, 50, 20}}, {}, ""),
                             step({{1, 10, 80, 30}}, {}, "browser 30/10")};
        QTest::newRow("the process exited: the connection keeps its application") << QVector<Step>{
            step({{1, 10, 100, 0}}, {}, ""), step({{1, 0, 300, 0}}, {}, "browser 200/0"),
            step({}, {{1, 0, 400, 0}}, "browser 100/0")};
        // The baseline of 100 is kept while the socket has no owner, so browser gets 300 - 100 =
        // 200 and not the whole 300.
        QTest::newRow("an owner found later gets the bytes since the first reading")
            << QVector<Step>{step({{1, 0, 100, 0}}, {}, ""),
                             step({{1, 10, 300, 0}}, {}, "browser 200/0")};
        // Pid 21 is listed first, so taking the first row would give mail-helper. Counting both
        // rows would give 400.
        QTest::newRow("two processes share a socket: the lowest pid, counted once")
            << QVector<Step>{step({{1, 21, 100, 0}, {1, 20, 100, 0}}, {}, ""),
                             step({{1, 21, 300, 0}, {1, 20, 300, 0}}, {}, "mail 200/0")};
        QTest::newRow("two processes of one name add up under it")
            << QVector<Step>{step({{1, 20, 0, 0}, {2, 21, 0, 0}}, {}, ""), [] {
                                 // Only this tick renames pid 21, so the sum 10 + 5 also shows
                                 // that names are taken from the current reading.
                                 Step s = step({{1, 20, 10, 0}, {2, 21, 5, 0}}, {}, "mail 15/0");
                                 s.names[21] = "mail";
                                 return s;
                             }()};
        QTest::newRow("a socket listed twice by one dump counts once")
            << QVector<Step>{step({{1, 10, 100, 0}}, {}, ""),
                             step({{1, 10, 300, 0}, {1, 10, 300, 0}}, {}, "browser 200/0")};
        // The listed row accounts for 300 - 100 = 200 and the closing for the remaining 350 - 300
        // = 50. Measuring both from 100 would give 450.
        QTest::newRow("closing reported while the socket is still listed counts once")
            << QVector<Step>{step({{1, 10, 100, 0}}, {}, ""),
                             step({{1, 10, 300, 0}}, {{1, 0, 350, 0}}, "browser 250/0")};
        // The state has to keep a vanished socket through the empty reading. Otherwise the closing
        // would have neither its owner nor its baseline of 100, and 250 bytes would end up
        // unmatched.
        QTest::newRow("the closing arrives one reading after the socket left the dump")
            << QVector<Step>{step({{1, 10, 100, 0}}, {}, ""), step({}, {}, ""),
                             step({}, {{1, 0, 250, 0}}, "browser 150/0")};
        // The closed loopback connection must not show up as unmatched either, hence the explicit
        // empty ByteCounts.
        QTest::newRow("loopback connections are not counted")
            << QVector<Step>{step({{1, 10, 0, 0, "127.0.0.1"},
                                   {2, 10, 0, 0, "::1"},
                                   {3, 10, 0, 0, "::ffff:127.0.0.5"}},
                                  {}, ""),
                             step({{1, 10, 500, 5, "127.0.0.1"},
                                   {2, 10, 500, 5, "::1"},
                                   {3, 10, 500, 5, "::ffff:127.0.0.5"}},
                                  {{4, 0, 900, 9, "127.0.0.1", 8080}}, "", ByteCounts{})};
        // Both ends on the machine's own network address: the bytes go over
        // the loopback interface, as the machine's counters know.
        const QString own4 = QStringLiteral("192.0.2.10");
        const QString own6 = QStringLiteral("2001:db8::7");
        // Socket 3 has the same local address but another remote, and its 70/7 counts. What
        // decides is that both ends are equal, not that the address is the machine's own.
        QTest::newRow("a connection to the machine's own address is loopback")
            << QVector<Step>{step({{1, 10, 0, 0, own4, 40000, TcpEstablished, true, own4},
                                   {2, 10, 0, 0, own6, 40000, TcpEstablished, true, own6},
                                   {3, 10, 0, 0, own4}},
                                  {}, ""),
                             step({{1, 10, 500, 5, own4, 40000, TcpEstablished, true, own4},
                                   {2, 10, 500, 5, own6, 40000, TcpEstablished, true, own6},
                                   {3, 10, 70, 7, own4}},
                                  {{4, 0, 900, 9, own4, 8080, TcpEstablished, true, own4}},
                                  "browser 70/7", ByteCounts{})};
        QTest::newRow("rows without counters count nothing")
            << QVector<Step>{step({{1, 10, 0, 0, "192.0.2.10", 80, TcpTimeWait, false}}, {}, ""),
                             step({{1, 10, 900, 0, "192.0.2.10", 80, TcpTimeWait, false}}, {}, "")};
        QTest::newRow("IPv6 and IPv4 connections of one application add up") << QVector<Step>{
            step({{1, 10, 0, 0}, {2, 10, 0, 0, "2001:db8::7"}}, {}, ""),
            step({{1, 10, 100, 1}, {2, 10, 200, 2, "2001:db8::7"}}, {}, "browser 300/3")};

        // Socket 1 leaves the dump without a closing, so what it moved after 200 stays uncounted.
        // The empty step that follows expects the flag to be down again.
        Step lost = step({}, {}, "");
        lost.incomplete = true;
        QTest::newRow("notifications lost: the tick says so, nothing is made up")
            << QVector<Step>{step({{1, 10, 100, 0}}, {}, ""),
                             step({{1, 10, 200, 0}}, {}, "browser 100/0"), lost, step({}, {}, "")};

        // The kernel's dump failed and proc's table, without counters, stood
        // in: the connections it lists are neither gone nor new.
        auto withoutCounters = [](std::initializer_list<Socket> closed, const QString &expected) {
            Step s =
                step({{1, 10, 0, 0, "192.0.2.10", 40000, TcpEstablished, false}}, closed, expected);
            s.countersRead = false;
            return s;
        };
        QTest::newRow("tables without counters: the connection counts on from where it was")
            << QVector<Step>{step({{1, 10, 1000, 10}}, {}, ""), withoutCounters({}, ""),
                             withoutCounters({}, ""), withoutCounters({}, ""),
                             step({{1, 10, 1500, 30}}, {}, "browser 500/20")};
        QTest::newRow("tables without counters: a closing still counts")
            << QVector<Step>{step({{1, 10, 100, 0}}, {}, ""),
                             withoutCounters({{1, 0, 250, 0}}, "browser 150/0"), step({}, {}, "")};
        // The closing of 400/40 falls before any baseline, so it counts neither for an application
        // nor as unmatched. The 1000 of the third step is the baseline for the fourth.
        QTest::newRow("tables without counters first: the baseline waits for counters")
            << QVector<Step>{withoutCounters({}, ""), withoutCounters({{9, 0, 400, 40}}, ""),
                             step({{1, 10, 1000, 10}}, {}, ""),
                             step({{1, 10, 1100, 10}}, {}, "browser 100/0")};

        // Unlike countersRead = false, an unavailable reading discards the baseline. If the old
        // 100 survived, the third step would count 900; instead its 1000 is the new start.
        Step unavailable = step({{1, 10, 900, 0}}, {}, "");
        unavailable.available = false;
        QTest::newRow("a reading without counters starts the baseline again") << QVector<Step>{
            step({{1, 10, 100, 0}}, {}, ""), unavailable, step({{1, 10, 1000, 0}}, {}, ""),
            step({{1, 10, 1100, 0}}, {}, "browser 100/0")};
    }
    void ticks() {
        QFETCH(QVector<Step>, steps);
        // The pure step, its state carried from one tick to the next by hand.
        AppTrafficState state;
        for (int i = 0; i < steps.size(); ++i) {
            const AppTrafficStep step = advanceAppTraffic(state, readingOf(steps[i]));
            // Each tick builds on the state of the one before; without this line every step would
            // be a first reading and count nothing.
            state = step.state;
            const AppTrafficTick &tick = step.tick;
            const QByteArray where = "tick " + QByteArray::number(i + 1);
            QCOMPARE(tick.available, steps[i].available);
            QVERIFY2(describe(tick) == steps[i].expected, where + ": " + describe(tick).toUtf8());
            QVERIFY2(tick.closedUnmatched == steps[i].unmatched, where);
            QCOMPARE(tick.closedIncomplete, steps[i].incomplete);
            // Every application's bytes here come from a known process.
            ByteCounts byApp, byPid;
            for (const ByteCounts &bytes : tick.apps)
                byApp += bytes;
            for (const ByteCounts &bytes : tick.pids)
                byPid += bytes;
            // The split by application and the split by process must both add up to the attributed
            // sum. Unmatched closings stay outside it.
            QVERIFY2(byApp == tick.attributed && byPid == tick.attributed, where);
        }
    }

    // Readings without counters hand the machine's bytes on: the next reading
    // with counters splits all of them, less what closings were given
    // meanwhile, so nothing is counted both for an application and for none.
    void notAttributedAcrossReadingsWithoutCounters() {
        AppTrafficAccountant accountant;
        accountant.update(readingOf(step({{1, 10, 1000, 0}, {2, 20, 0, 0}}, {}, "")));
        Step closing = step({}, {{2, 0, 300, 0}}, "mail 300/0");
        closing.countersRead = false;
        closing.machine = {1000, 0}; // the window's bytes since the last reading with counters
        // Mail's 300 is known from its closing. The other 700 of the machine's 1000 cannot be
        // split yet, because browser's counters were not read, so nothing is reported as
        // unattributed.
        QCOMPARE(describe(accountant.update(readingOf(closing))), closing.expected);
        QCOMPARE(accountant.lastTick().notAttributed.total(), quint64(0));
        Step nothing = step({}, {}, "");
        nothing.countersRead = false;
        // The machine's bytes run on from the last reading with counters: 2000 includes the 1000
        // of the previous step.
        nothing.machine = {2000, 0};
        accountant.update(readingOf(nothing));
        QCOMPARE(accountant.lastTick().notAttributed.total(), quint64(0));
        Step counted = step({{1, 10, 3000, 0}}, {}, "browser 2000/0");
        counted.machine = {3000, 0};
        QCOMPARE(describe(accountant.update(readingOf(counted))), counted.expected);
        // The whole window is settled here: 3000 of the machine less browser's 2000 and the 300
        // already given to mail leaves 700.
        QCOMPARE(accountant.lastTick().notAttributed.download, quint64(700));
        // Equal to this one tick's value, so the two readings without counters added nothing to
        // the session.
        QCOMPARE(accountant.notAttributedTotals().session.download, quint64(700));
    }

    // What no application accounts for is the machine's rest, never below 0.
    void notAttributed() {
        AppTrafficAccountant accountant;
        Step first = step({{1, 10, 0, 0}}, {}, "");
        accountant.update(readingOf(first));
        Step second = step({{1, 10, 1000, 100}}, {}, "");
        // Download leaves 1500 - 1000 = 500. Upload has 50 against the application's 100 and must
        // stop at 0, where an unsigned difference would wrap. Each direction is limited on its
        // own.
        second.machine = {1500, 50};
        const AppTrafficTick &tick = accountant.update(readingOf(second));
        QCOMPARE(tick.notAttributed.download, quint64(500));
        QCOMPARE(tick.notAttributed.upload, quint64(0));
        QCOMPARE(accountant.notAttributedTotals().session.download, quint64(500));
    }

    // Session, today and period totals, over a new day, a new period and the
    // two resets.
    void totals() {
        AppTrafficAccountant accountant;
        quint64 received = 0;
        // Adds bytes to the socket's running counter, feeds one reading and returns browser's
        // session, today and period downloads, in that order. The first call only sets the
        // baseline.
        auto tickOn = [&](const QString &day, const QString &period, quint64 bytes) {
            received += bytes;
            AppTrafficReading reading = readingOf(step({{1, 10, received, 0}}, {}, ""));
            reading.day = day;
            reading.period = period;
            accountant.update(reading);
            const AppTotals totals = accountant.totalsOf(QStringLiteral("browser"));
            return QList<quint64>{totals.session.download, totals.today.download,
                                  totals.period.download};
        };
        QCOMPARE(tickOn("2026-12-18", "2026-12", 0), (QList<quint64>{0, 0, 0}));
        QCOMPARE(tickOn("2026-12-18", "2026-12", 100), (QList<quint64>{100, 100, 100}));
        // The bytes of a tick belong to the day of its reading: today starts again with these 50
        // while session and period grow to 150.
        QCOMPARE(tickOn("2026-12-19", "2026-12", 50), (QList<quint64>{150, 50, 150}));
        // Day and period turn independently. The day is unchanged, so today grows to 60 while the
        // period starts again at 10.
        QCOMPARE(tickOn("2026-12-19", "2027-01", 10), (QList<quint64>{160, 60, 10}));
        // Clears the session totals but not the socket's baseline: the next tick counts 1 byte,
        // not the 161 the counter has reached.
        accountant.resetSession();
        QCOMPARE(tickOn("2026-12-19", "2027-01", 1), (QList<quint64>{1, 61, 11}));
        // Clears the session as well as today and period; otherwise the session would read 3 in
        // the next check.
        accountant.resetUsage();
        QCOMPARE(tickOn("2026-12-19", "2027-01", 2), (QList<quint64>{2, 2, 2}));
        // An application without traffic in any total is dropped at a new day.
        QCOMPARE(accountant.totals().size(), 1);
        // The session still holds 2 bytes, which would keep the entry. With it cleared, a new day
        // and a new period in a tick without bytes leave all three totals at zero.
        accountant.resetSession();
        tickOn("2026-12-20", "2027-02", 0);
        QVERIFY(accountant.totals().isEmpty());
    }
};

QTEST_MAIN(AppTrafficAccountantTest)
#include "test_app_traffic_accountant.moc"
