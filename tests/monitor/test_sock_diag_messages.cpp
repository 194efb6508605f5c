// The socket-diagnostics message parsers on datagrams built here: dump
// replies and destroy notifications, whole, cut short and malformed.

#include "monitor/sock_diag_messages_linux.h"

#include <QTest>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// One socket as the kernel would report it, in host byte order; recordPayload() turns it into wire
// bytes. The defaults make a plain established IPv4 connection without traffic, so a test row
// copies a record and changes just the fields it is about.
struct Record {
    quint8 family = AF_INET;
    quint8 state = 1; // established
    quint64 cookie = 0x1122334455667788ULL;
    quint64 received = 0;
    quint64 acked = 0;
    quint64 sent = 0;
    quint64 retransmitted = 0;
    // Bytes of tcp_info to send: all of it, none (-1 leaves the attribute
    // out) or a shorter one as older kernels send.
    int infoLength = int(sizeof(tcp_info));
    quint32 inode = 4242;
};

void append(QByteArray &out, const void *data, std::size_t size) {
    out.append(static_cast<const char *>(data), qsizetype(size));
}

// Netlink messages and their attributes start on 4-byte boundaries. Anything appended after an
// unpadded piece would sit where the parser does not look for it.
void pad(QByteArray &out) {
    while (out.size() % 4 != 0)
        out.append('\0');
}

// Builds one netlink message. The length in the header covers the 16-byte header and the payload
// but not the padding behind it: a payload of 5 bytes gives a length of 21 in a message of 24
// bytes. Because the result is padded, messages can simply be joined with + to make one datagram.
QByteArray message(quint16 type, quint32 sequence, const QByteArray &payload) {
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(quint32(payload.size()));
    header.nlmsg_type = type;
    header.nlmsg_seq = sequence;
    QByteArray out;
    append(out, &header, sizeof header);
    out += payload;
    pad(out);
    return out;
}

QByteArray recordPayload(const Record &r) {
    inet_diag_msg diag{};
    diag.idiag_family = r.family;
    diag.idiag_state = r.state;
    diag.idiag_inode = r.inode;
    diag.id.idiag_sport = htons(50000);
    diag.id.idiag_dport = htons(443);
    // The 64-bit cookie travels as two 32-bit words, low word first: the default
    // 0x1122334455667788 becomes 0x55667788 and then 0x11223344. A parser that joins them the
    // other way round shows up in the text of describe().
    diag.id.idiag_cookie[0] = quint32(r.cookie);
    diag.id.idiag_cookie[1] = quint32(r.cookie >> 32);
    // Address words 1 and 2 stay zero from the initialisation, which gives 2001:db8::1 and
    // 2001:db8::2. A family other than AF_INET6, AF_UNIX included, gets the IPv4 addresses below.
    if (r.family == AF_INET6) {
        diag.id.idiag_src[0] = htonl(0x20010db8);
        diag.id.idiag_src[3] = htonl(1);
        diag.id.idiag_dst[0] = htonl(0x20010db8);
        diag.id.idiag_dst[3] = htonl(2);
    } else {
        diag.id.idiag_src[0] = htonl(0xC000020A); // 192.0.2.10
        diag.id.idiag_dst[0] = htonl(0xC6336401); // 198.51.100.1
    }
    QByteArray out;
    append(out, &diag, sizeof diag);
    pad(out);
    if (r.infoLength >= 0) {
        tcp_info info{};
        info.tcpi_bytes_received = r.received;
        info.tcpi_bytes_acked = r.acked;
        info.tcpi_bytes_sent = r.sent;
        info.tcpi_bytes_retrans = r.retransmitted;
        rtattr attribute{};
        attribute.rta_type = INET_DIAG_INFO;
        // The attribute's length includes its own 4-byte header but not the padding after it, as
        // with the message length.
        attribute.rta_len = RTA_LENGTH(r.infoLength);
        append(out, &attribute, sizeof attribute);
        // Copies just the first infoLength bytes of the structure, so the value must not exceed
        // sizeof(tcp_info), or the copy would read past the end of info.
        append(out, &info, std::size_t(r.infoLength));
        pad(out);
    }
    return out;
}

// The default sequence number 7 is the one the reply tests hand to the parser as their own
// request; a record with another number belongs to someone else's dump.
QByteArray recordMessage(const Record &r, quint32 sequence = 7) {
    return message(SOCK_DIAG_BY_FAMILY, sequence, recordPayload(r));
}

QByteArray doneMessage(quint32 sequence = 7) {
    return message(NLMSG_DONE, sequence, QByteArray(4, '\0'));
}

// The error code inside is zero too, so the failure the tests expect from this message rests on
// its type alone.
QByteArray errorMessage() {
    return message(NLMSG_ERROR, 7, QByteArray(sizeof(nlmsgerr), '\0'));
}

// A record's header that claims a length beyond the end of the datagram.
QByteArray overlong(const Record &r) {
    QByteArray out = recordMessage(r);
    // The length is the first field of the header, so overwriting the first four bytes is enough.
    // The claim reaches 64 bytes past the message, which means that this message has to come last
    // in a datagram to overshoot it.
    const quint32 length = quint32(out.size()) + 64;
    std::memcpy(out.data(), &length, sizeof length);
    return out;
}

// One row as text: what a test compares.
QString describe(const ProcSocketLine &l) {
    QString text = QStringLiteral("%1 state %2 inode %3 cookie %4")
                       .arg(l.ipv6 ? "v6" : "v4")
                       .arg(l.kernelState)
                       .arg(l.inode)
                       .arg(l.cookie, 0, 16);
    // Counters are printed only when the parser says it has them. That keeps "no counters" apart
    // from "counters of zero", which reads " rx 0 tx 0".
    if (l.hasByteCounts)
        text += QStringLiteral(" rx %1 tx %2").arg(l.bytesReceived).arg(l.bytesAcked);
    return text;
}

QStringList describe(const QVector<ProcSocketLine> &lines) {
    QStringList out;
    for (const ProcSocketLine &l : lines)
        out.append(describe(l));
    return out;
}

// Cuts tcp_info right behind the received counter. The acknowledged counter lies before it in the
// structure and is still included, while the sent and retransmitted counters come later and are
// lost. One byte less leaves the received counter incomplete.
constexpr int countersOnly =
    int(offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received));

} // namespace

// Each _data function lists datagrams with the result expected of them, and the function of the
// same name runs the parser on one row at a time. Rows are compared as the text describe() makes,
// so a failure prints readable values.
class SockDiagMessagesTest : public QObject {
    Q_OBJECT
private slots:
    void reply_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("part"); // DiagReplyPart
        QTest::addColumn<QStringList>("rows");
        const int more = int(DiagReplyPart::More), done = int(DiagReplyPart::Done),
                  failed = int(DiagReplyPart::Failed);
        const QString plain = QStringLiteral("v4 state 1 inode 4242 cookie 1122334455667788");

        // The base of the rows below. Their sent figures agree with the smaller of two numbers:
        // the bytes acknowledged, and the bytes sent less those retransmitted. Here that is 701
        // against 700, giving 700; with retransmissions 1002 against 1300 - 300, giving 1000; in
        // flight 400 against 700, giving 400.
        Record r;
        r.received = 5000;
        r.acked = 701; // our SYN
        r.sent = 700;
        QTest::newRow("one IPv4 connection, the SYN not counted as payload")
            << recordMessage(r) << more << QStringList{plain + " rx 5000 tx 700"};
        Record retransmitted = r;
        retransmitted.acked = 1002; // SYN and FIN
        retransmitted.sent = 1300;
        retransmitted.retransmitted = 300;
        QTest::newRow("retransmitted payload counts once")
            << recordMessage(retransmitted) << more << QStringList{plain + " rx 5000 tx 1000"};
        Record inFlight = r;
        inFlight.acked = 400; // the rest not yet acknowledged
        QTest::newRow("payload not yet acknowledged is not counted")
            << recordMessage(inFlight) << more << QStringList{plain + " rx 5000 tx 400"};
        Record v6 = r;
        v6.family = AF_INET6;
        QTest::newRow("IPv6 then the end of the dump")
            << recordMessage(v6) + doneMessage() << done
            << QStringList{"v6 state 1 inode 4242 cookie 1122334455667788 rx 5000 tx 700"};
        // In state 8, close-wait, the peer has closed and its FIN has taken one sequence number,
        // so 5001 received means 5000 bytes of payload. The established rows above keep their 5000
        // as it is.
        Record closeWait = r;
        closeWait.state = 8;
        closeWait.received = 5001;
        QTest::newRow("the peer's FIN is not payload")
            << recordMessage(closeWait) << more
            << QStringList{"v4 state 8 inode 4242 cookie 1122334455667788 rx 5000 tx 700"};
        // Without the sent counters there is nothing to compare the acknowledged bytes with, so
        // the SYN stays in and the row expects 701 instead of 700.
        Record older = r;
        older.infoLength = countersOnly;
        QTest::newRow("a tcp_info without the sent counters")
            << recordMessage(older) << more << QStringList{plain + " rx 5000 tx 701"};
        Record tooShort = r;
        tooShort.infoLength = countersOnly - 1;
        QTest::newRow("a tcp_info too short for the counters")
            << recordMessage(tooShort) << more << QStringList{plain};
        Record noInfo = r;
        noInfo.infoLength = -1;
        QTest::newRow("UDP and time-wait records carry no tcp_info")
            << recordMessage(noInfo) << more << QStringList{plain};
        // Apart from the family this record is a complete one, and a good record follows it. The
        // row therefore shows both that the family decides and that the parser goes on behind a
        // skipped message.
        Record unix = r;
        unix.family = AF_UNIX;
        QTest::newRow("a record of another family is skipped")
            << recordMessage(unix) + recordMessage(r) << more
            << QStringList{plain + " rx 5000 tx 700"};
        // The end message carries the foreign number 99 as well, so it must not end our dump: the
        // expected answer is More, not Done.
        QTest::newRow("messages of another request are skipped")
            << recordMessage(r, 99) + doneMessage(99) << more << QStringList{};
        QTest::newRow("a record too short for a socket is skipped")
            << message(SOCK_DIAG_BY_FAMILY, 7, QByteArray(8, 'x')) << more << QStringList{};
        // The record read before the error stays in the list; the caller learns of the failure
        // from the returned part alone.
        QTest::newRow("the kernel's error fails the dump")
            << recordMessage(r) + errorMessage() << failed
            << QStringList{plain + " rx 5000 tx 700"};
        QTest::newRow("a message longer than the datagram fails the dump")
            << overlong(r) << failed << QStringList{};
        // Sixteen zero bytes form a header that claims length 0. A parser that moved on by that
        // length would stand still for ever, so it has to give up here.
        QTest::newRow("a header length below the header's own size fails the dump")
            << QByteArray(16, '\0') << failed << QStringList{};
        QTest::newRow("bytes too few for a header are no message")
            << recordMessage(r) + QByteArray(7, '\xff') << more
            << QStringList{plain + " rx 5000 tx 700"};
        QByteArray badAttribute = recordMessage(r);
        // The attribute's length, just past inet_diag_msg, now overshoots.
        const quint16 huge = 0xFFF0;
        // Overwrites the attribute's length field, which comes first in rtattr. The message's own
        // length stays correct, so the socket is still reported, just without byte counts.
        std::memcpy(badAttribute.data() + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(inet_diag_msg)), &huge,
                    sizeof huge);
        QTest::newRow("an attribute longer than its record is not read")
            << badAttribute << more << QStringList{plain};
        QTest::newRow("empty datagram") << QByteArray() << more << QStringList{};
    }
    void reply() {
        QFETCH(QByteArray, datagram);
        QFETCH(int, part);
        QFETCH(QStringList, rows);
        // Datagrams at any alignment read alike.
        for (int shift : {0, 1, 3}) {
            // The filler in front moves the datagram's first byte by 0, 1 or 3 bytes, and the
            // pointer passed below skips it. Offsets 1 and 3 put the 32-bit header fields at odd
            // addresses, which a parser that casts pointers instead of copying may not survive.
            const QByteArray shifted = QByteArray(shift, '\0') + datagram;
            QVector<ProcSocketLine> lines;
            QCOMPARE(int(parseSockDiagReply(shifted.constData() + shift,
                                            std::size_t(datagram.size()), 7, lines)),
                     part);
            QCOMPARE(describe(lines), rows);
        }
    }

    void notifications_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QStringList>("rows");
        // A closed socket with both extra sequence numbers in its counters: 2001 received holds
        // the FIN and 11 acknowledged holds the SYN, so 2000 and 10 are expected. The inode is 0,
        // which leaves the cookie to tell the sockets apart.
        Record r;
        r.state = 7; // closed
        r.inode = 0;
        r.received = 2001; // with the peer's FIN
        r.acked = 11;
        r.sent = 10;
        // A connection that moved nothing. Taking off a FIN or SYN here would wrap the unsigned
        // counters round to a huge number, so zero has to stay zero.
        Record reset = r;
        reset.cookie = 5;
        reset.received = 0;
        reset.acked = 0;
        reset.sent = 0;
        QTest::newRow("two closings in one datagram, FIN and SYN left out")
            << recordMessage(r, 0) + recordMessage(reset, 0) << true
            << QStringList{"v4 state 7 inode 0 cookie 1122334455667788 rx 2000 tx 10",
                           "v4 state 7 inode 0 cookie 5 rx 0 tx 0"};
        QTest::newRow("the message cut short loses the rest")
            << recordMessage(r, 0) + overlong(reset) << false
            << QStringList{"v4 state 7 inode 0 cookie 1122334455667788 rx 2000 tx 10"};
        // An error message fails a dump, but among notifications it is passed over like the end
        // message, and the datagram still counts as whole.
        QTest::newRow("other messages are passed over")
            << doneMessage(0) + errorMessage() << true << QStringList{};
    }
    void notifications() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, whole);
        QFETCH(QStringList, rows);
        QVector<ProcSocketLine> closed;
        QCOMPARE(parseTcpDestroyNotifications(datagram.constData(), std::size_t(datagram.size()),
                                              closed),
                 whole);
        QCOMPARE(describe(closed), rows);
    }

    // Addresses and ports arrive in network order and stay so.
    void addresses() {
        QVector<ProcSocketLine> lines;
        Record v6;
        v6.family = AF_INET6;
        const QByteArray datagram = recordMessage(Record{}) + recordMessage(v6);
        parseSockDiagReply(datagram.constData(), std::size_t(datagram.size()), 7, lines);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].localAddress, htonl(0xC000020A));
        QCOMPARE(lines[0].remoteAddress, htonl(0xC6336401));
        // Ports are 16-bit network-order values widened to 32 bits, without conversion: on a
        // little-endian machine 50000, 0xC350, is expected as 0x50C3.
        QCOMPARE(lines[0].localPort, quint32(htons(50000)));
        QCOMPARE(lines[0].remotePort, quint32(htons(443)));
        const Ipv6Bytes local{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        QVERIFY(lines[1].localAddress6 == local);
        QCOMPARE(lines[1].remoteAddress6[15], quint8(2));
    }
};

QTEST_MAIN(SockDiagMessagesTest)
#include "test_sock_diag_messages.moc"
