// The Linux snapshot source: its text parsers on their own, and the five
// operations on generated /proc and /sys trees.

#include "fixtures.h"

#include "monitor/network_snapshot.h"
#include "monitor/network_snapshot_linux.h"
#include "monitor/procfs_parsers_linux.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTest>

#include <arpa/inet.h>
#include <unistd.h>

namespace {

// Wraps the bytes without copying them, so the array must outlive the view and everything parsed
// from it. The size is passed explicitly, which keeps embedded zero bytes in the view; the binary
// garbage row of socketLine_data depends on that.
std::string_view view(const QByteArray &bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Stands for the first line of a table. parseSocketLine has to reject it as a row, and the table
// tests count it as a line that yields no socket.
const QByteArray tcpHeader = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                             "retrnsmt   uid  timeout inode\n";
// An address is the 32-bit word as a little-endian machine prints it, so 0100007F is the bytes 7F
// 00 00 01, or 127.0.0.1. The port is plain hex: 1F90 is 8080. State 0A is 10, and the inode is
// the tenth blank-separated field, 24245.
const QByteArray listenLine = "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 "
                              "00000000  1000        0 24245 1 0000000000000000 100 0 0 10 0";
const QByteArray establishedLine = "   1: 1401A8C0:C350 2200A8C0:01BB 01 00000000:00000000 "
                                   "02:0000014A 00000000  1000        0 31337 2 0000000000000000 "
                                   "20 4 30 10 -1";
// Has the same leading fields as a TCP row, so one parser serves both tables. The slot number is
// wider here, port 0035 is 53 and the state is 07.
const QByteArray udpLine = "  123: 00000000:0035 00000000:0000 07 00000000:00000000 00:00000000 "
                           "00000000   101        0 12345 2 0000000000000000 0";
// The inode field is 0 because a time-wait entry no longer belongs to an open socket. D431 is port
// 54321. The row also ends sooner after the inode than the others, so a parser must not demand the
// later fields.
const QByteArray timeWaitLine = "   2: 0100007F:1F90 0100007F:D431 06 00000000:00000000 "
                                "03:00000F6E 00000000     0        0 0 3 0000000000000000";

// An IPv6 address is four 32-bit words, each printed like the IPv4 one. Only the bytes inside a
// word are reversed, not the words themselves: the last word 01000000 is 00 00 00 01, which gives
// ::1.
const QByteArray listen6Line =
    "   0: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000  1000        0 24246 1 0000000000000000 100 0 0 10 0";
// The local address is a mapped IPv4 one: FFFF0000 is the bytes 00 00 FF FF, followed by
// 192.168.1.20. In the remote one B80D0120 becomes 20 01 0D B8 and 05000000 becomes 00 00 00 05,
// so the whole is 2001:db8::5.
const QByteArray established6Line =
    "   1: 0000000000000000FFFF00001401A8C0:C350 B80D0120000000000000000005000000:01BB 01 "
    "00000000:00000000 02:0000014A 00000000  1000        0 31338 2 0000000000000000 20 4 30 10 -1";

// An IPv4 or IPv6 address of a row as QHostAddress text.
QString addressText(bool ipv6, quint32 address, const Ipv6Bytes &address6) {
    // The row keeps an IPv4 address in network byte order, while QHostAddress takes a host-order
    // number, hence the ntohl.
    if (!ipv6)
        return QHostAddress(ntohl(address)).toString();
    // The sixteen bytes are copied as they stand, so the text comes out right only if the parser
    // has already undone the reversal inside each word.
    Q_IPV6ADDR bytes;
    std::copy(address6.begin(), address6.end(), bytes.c);
    return QHostAddress(bytes).toString();
}

// Turns a readable port into the form the rows hold, which is network byte order. On a
// little-endian machine 8080 (0x1F90) becomes 0x901F, so comparing a row with the bare 8080 would
// fail there.
quint32 port(quint16 hostOrder) {
    return htons(hostOrder);
}

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data runs before X and fills a table; X
// then runs once per table row and picks its values with QFETCH by column name and type. The class
// has no fields, and each test that needs files builds its own FakeSystem, so the order of the
// tests does not matter.
class SnapshotLinuxTest : public QObject {
    Q_OBJECT
private slots:
    // ---- proc/net/tcp and proc/net/udp rows -------------------------------

    void socketLine_data() {
        // The values streamed into a row must follow the order and the exact types of these
        // columns. That is why the inodes are wrapped in quint64: a plain int would not match its
        // column and Qt Test would abort.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("localIp");
        QTest::addColumn<int>("localPort");
        QTest::addColumn<QString>("remoteIp");
        QTest::addColumn<int>("remotePort");
        QTest::addColumn<int>("kernelState");
        QTest::addColumn<quint64>("inode");

        QTest::newRow("listening on loopback")
            << listenLine << true << "127.0.0.1" << 8080 << "0.0.0.0" << 0 << 10 << quint64(24245);
        QTest::newRow("with its newline")
            << listenLine + '\n'
            << true << "127.0.0.1" << 8080 << "0.0.0.0" << 0 << 10 << quint64(24245);
        QTest::newRow("established, every byte of address and port in place")
            << establishedLine << true << "192.168.1.20" << 50000 << "192.168.0.34" << 443 << 1
            << quint64(31337);
        QTest::newRow("udp row") << udpLine << true << "0.0.0.0" << 53 << "0.0.0.0" << 0 << 7
                                 << quint64(12345);
        QTest::newRow("time-wait has no inode") << timeWaitLine << true << "127.0.0.1" << 8080
                                                << "127.0.0.1" << 54321 << 6 << quint64(0);
        // The constants are const and replace() edits in place, so each variant starts from a
        // fresh copy of the line.
        QTest::newRow("lower-case hex")
            << QByteArray(listenLine).replace("7F", "7f") << true << "127.0.0.1" << 8080
            << "0.0.0.0" << 0 << 10 << quint64(24245);
        // This is 2^64 - 1, the last value an inode field can hold. The row named "inode beyond 64
        // bits" is one more and must be refused. The blanks in the search text keep the number a
        // field of its own.
        QTest::newRow("largest inode")
            << QByteArray(listenLine).replace(" 24245 ", " 18446744073709551615 ") << true
            << "127.0.0.1" << 8080 << "0.0.0.0" << 0 << 10 << quint64(18446744073709551615ULL);

        QTest::newRow("ipv6 listening on ::1")
            << listen6Line << true << "::1" << 8080 << "::" << 0 << 10 << quint64(24246);
        QTest::newRow("ipv6 established, mapped ipv4 to a global address")
            << established6Line << true << "::ffff:192.168.1.20" << 50000 << "2001:db8::5" << 443
            << 1 << quint64(31338);

        // Rows that must fail still have to fill every column, so the lambda streams dummies for
        // the results. socketLine returns before it fetches them.
        const auto bad = [](const char *name, const QByteArray &line) {
            QTest::newRow(name) << line << false << "" << 0 << "" << 0 << 0 << quint64(0);
        };
        bad("header", tcpHeader);
        bad("empty", "");
        bad("blanks only", "    \t  ");
        // Leaves the first seven fields, from the slot up to the retransmit count. All of them are
        // well formed, so only the absence of the inode can make the parser refuse the row.
        bad("cut before the inode", listenLine.left(listenLine.indexOf(" 1000 ")));
        bad("slot without colon", QByteArray(listenLine).replace("0:", "0 "));
        bad("slot not a number", QByteArray(listenLine).replace("0:", "x:"));
        bad("address of seven digits", QByteArray(listenLine).replace("0100007F", "100007F"));
        bad("address of nine digits", QByteArray(listenLine).replace("0100007F", "00100007F"));
        bad("address not hex", QByteArray(listenLine).replace("0100007F", "0100007G"));
        bad("port of five digits", QByteArray(listenLine).replace(":1F90", ":01F90"));
        bad("endpoint without colon",
            QByteArray(listenLine).replace("0100007F:1F90", "0100007F1F90"));
        bad("remote endpoint malformed",
            QByteArray(listenLine).replace("00000000:0000 0A", "-:- 0A"));
        // 00A has the same value as 0A, so it is the width of the field that must be checked and
        // not just the number.
        bad("state of three digits", QByteArray(listenLine).replace(" 0A ", " 00A "));
        bad("state not hex", QByteArray(listenLine).replace(" 0A ", " 0Z "));
        // The digits before the stray letter must not be taken as the inode 24; the whole field
        // has to be a number.
        bad("inode not a number", QByteArray(listenLine).replace(" 24245 ", " 24x45 "));
        bad("inode negative", QByteArray(listenLine).replace(" 24245 ", " -24245 "));
        // 2^64 would wrap round to 0, which is the inode of a row without a socket, so overflow
        // has to be an error.
        bad("inode beyond 64 bits",
            QByteArray(listenLine).replace(" 24245 ", " 18446744073709551616 "));
        bad("ipv6 address of 31 digits",
            QByteArray(listen6Line).replace("01000000:1F90", "1000000:1F90"));
        // Each endpoint is valid on its own. The row is refused because both must be of one
        // family: a row has a single ipv6 flag for its two addresses.
        bad("ipv6 local with ipv4 remote",
            QByteArray(listen6Line)
                .replace("00000000000000000000000000000000:0000", "00000000:0000"));
        // The X replaces a digit, so the address keeps its 32 characters and a check of the length
        // alone would let it through.
        bad("ipv6 address not hex", QByteArray(established6Line).replace("FFFF0000", "FFFF000X"));
        // The length is given because the second byte is zero and would otherwise end the string
        // after one character.
        bad("binary garbage", QByteArray("\xff\x00\x01:\x80 \x7f", 7));
    }
    void socketLine() {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        ProcSocketLine row;
        row.inode = 99; // must stay untouched on failure
        QCOMPARE(parseSocketLine(view(line), row), ok);
        if (!ok) {
            QCOMPARE(row.inode, quint64(99));
            // A failed row holds nothing to compare, and the remaining columns contain only the
            // dummies set by the bad lambda.
            return;
        }
        QFETCH(QString, localIp);
        QFETCH(int, localPort);
        QFETCH(QString, remoteIp);
        QFETCH(int, remotePort);
        QFETCH(int, kernelState);
        QFETCH(quint64, inode);
        // The table has no column for the family. A colon in the expected text marks the row as
        // IPv6, since dotted IPv4 text has none.
        QCOMPARE(row.ipv6, localIp.contains(':'));
        // The expected text goes through QHostAddress as well, so both sides get the same spelling
        // of an IPv6 address and the comparison is about the address, not its notation.
        QCOMPARE(addressText(row.ipv6, row.localAddress, row.localAddress6),
                 QHostAddress(localIp).toString());
        QCOMPARE(row.localPort, port(localPort));
        QCOMPARE(addressText(row.ipv6, row.remoteAddress, row.remoteAddress6),
                 QHostAddress(remoteIp).toString());
        QCOMPARE(row.remotePort, port(remotePort));
        QCOMPARE(row.kernelState, quint32(kernelState));
        QCOMPARE(row.inode, inode);
    }

    void socketTable_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<quint64>>("inodes");
        const QByteArray listen = listenLine + '\n';
        const QByteArray established = establishedLine + '\n';
        const QByteArray timeWait = timeWaitLine + '\n';

        QTest::newRow("empty file") << QByteArray() << QList<quint64>{};
        QTest::newRow("header only") << tcpHeader << QList<quint64>{};
        // The inodes are expected in the order of the file and not sorted: 31337 comes first here
        // although it is the larger.
        QTest::newRow("rows in table order")
            << tcpHeader + established + listen << QList<quint64>{31337, 24245};
        // A bad line and an empty line are skipped one at a time. They must not end the walk, or
        // the established row after them would be lost.
        QTest::newRow("malformed row between good ones")
            << tcpHeader + listen + "   9: garbage\n\n" + established
            << QList<quint64>{24245, 31337};
        // Two rows with the same nonzero inode are one socket. The first position counts, so the
        // third row adds nothing and the order stays 24245, 31337.
        QTest::newRow("socket listed twice is kept once")
            << tcpHeader + listen + established + listen << QList<quint64>{24245, 31337};
        // Inode 0 means that there is no socket behind the row, so it cannot identify one.
        // Dropping duplicates by inode must leave these rows out, or all but one time-wait entry
        // would disappear.
        QTest::newRow("every row without inode is kept")
            << tcpHeader + timeWait + timeWait << QList<quint64>{0, 0};
        // The cut falls inside the inode and leaves " 313", which is a valid number. Only the
        // missing newline shows that the row is unfinished; without that rule a socket with inode
        // 313 would be reported.
        QTest::newRow("last row cut short")
            << tcpHeader + listen + establishedLine.left(establishedLine.indexOf(" 31337") + 4)
            << QList<quint64>{24245};
        QTest::newRow("no newline anywhere") << listenLine << QList<quint64>{};
    }
    void socketTable() {
        QFETCH(QByteArray, text);
        QFETCH(QList<quint64>, inodes);
        QList<quint64> got;
        for (const ProcSocketLine &row : parseSocketTable(view(text)))
            got.append(row.inode);
        QCOMPARE(got, inodes);
    }

    // Whatever point a read of the table stops at, the rows completed before
    // it are returned and nothing else.
    void socketTableCutAnywhere() {
        // The third row is there so that cuts fall between and inside several rows, and the UDP
        // line shows that the table parser takes both kinds.
        const QByteArray text =
            tcpHeader + listenLine + '\n' + establishedLine + '\n' + udpLine + '\n';
        const QList<quint64> all{24245, 31337, 12345};
        // Runs from the empty text up to and including the full one, so each possible cut is
        // tried, also those in the header and right after a newline.
        for (int length = 0; length <= text.size(); ++length) {
            const QByteArray cut = text.left(length);
            // Each finished line ends in a newline and the first of them is the header. A cut
            // after the header and one row has two newlines, so one row is complete. A cut inside
            // the header has none, which gives -1.
            const int complete = cut.count('\n') - 1;
            QList<quint64> got;
            for (const ProcSocketLine &row : parseSocketTable(view(cut)))
                got.append(row.inode);
            // The clamp to 0 matters because mid() takes a length of -1 as "all the rest", so a
            // cut inside the header would expect all three rows. The length is printed on failure
            // to tell which cut went wrong.
            QVERIFY2(got == all.mid(0, qMax(0, complete)), qPrintable(QString::number(length)));
        }
    }

    void tcpState_data() {
        QTest::addColumn<quint32>("kernel");
        QTest::addColumn<quint32>("state");
        // 0 is also the answer for a number that is not known, so a caller cannot tell the two
        // apart and must treat 0 as no state.
        QTest::newRow("0 is no state") << 0u << 0u;
        QTest::newRow("established") << 1u << quint32(TcpEstablished);
        QTest::newRow("syn-sent") << 2u << quint32(TcpSynSent);
        QTest::newRow("syn-recv") << 3u << quint32(TcpSynReceived);
        QTest::newRow("fin-wait1") << 4u << quint32(TcpFinWait1);
        QTest::newRow("fin-wait2") << 5u << quint32(TcpFinWait2);
        QTest::newRow("time-wait") << 6u << quint32(TcpTimeWait);
        QTest::newRow("close") << 7u << quint32(TcpClosed);
        QTest::newRow("close-wait") << 8u << quint32(TcpCloseWait);
        QTest::newRow("last-ack") << 9u << quint32(TcpLastAck);
        QTest::newRow("listen") << 10u << quint32(TcpListen);
        QTest::newRow("closing") << 11u << quint32(TcpClosing);
        // Two kernel numbers, 3 and 12, give the same state. The mapping can therefore not be
        // turned round to find the kernel's number.
        QTest::newRow("new-syn-recv") << 12u << quint32(TcpSynReceived);
        QTest::newRow("13 unknown") << 13u << 0u;
        QTest::newRow("255 unknown") << 255u << 0u;
        // The argument is not limited by the caller, so the conversion has to hold for numbers far
        // past the known ones; 13, 255 and 2^32 - 1 all give 0.
        QTest::newRow("largest unknown") << 0xFFFFFFFFu << 0u;
    }
    void tcpState() {
        QFETCH(quint32, kernel);
        QFETCH(quint32, state);
        QCOMPARE(tcpStateFromKernel(kernel), state);
    }

    // ---- small texts: fd links, pid names, sysfs values, comm, exe ---------

    void socketLink_data() {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("inode");
        QTest::newRow("socket") << QByteArray("socket:[24245]") << true << quint64(24245);
        QTest::newRow("largest inode") << QByteArray("socket:[18446744073709551615]") << true
                                       << quint64(18446744073709551615ULL);
        // 2^64 would wrap to 0 if overflow went unnoticed, and the link would then look like a
        // socket with inode 0.
        QTest::newRow("beyond 64 bits")
            << QByteArray("socket:[18446744073709551616]") << false << quint64(0);
        QTest::newRow("pipe") << QByteArray("pipe:[24245]") << false << quint64(0);
        QTest::newRow("anon inode") << QByteArray("anon_inode:[eventpoll]") << false << quint64(0);
        QTest::newRow("file") << QByteArray("/dev/null") << false << quint64(0);
        QTest::newRow("no digits") << QByteArray("socket:[]") << false << quint64(0);
        QTest::newRow("unclosed") << QByteArray("socket:[24245") << false << quint64(0);
        QTest::newRow("prefix only") << QByteArray("socket:[") << false << quint64(0);
        // The link has to match from the first character to the last. Finding the pattern at the
        // start, with something after the bracket, is not enough.
        QTest::newRow("text after bracket") << QByteArray("socket:[24245]x") << false << quint64(0);
        QTest::newRow("letters inside") << QByteArray("socket:[24a45]") << false << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << quint64(0);
    }
    void socketLink() {
        QFETCH(QByteArray, link);
        QFETCH(bool, ok);
        QFETCH(quint64, inode);
        // 7 is a marker that none of the rows uses as an inode. When the parser refuses a link,
        // the output must still hold it, so a failure leaves the caller's variable alone.
        quint64 got = 7;
        QCOMPARE(parseSocketLink(view(link), got), ok);
        QCOMPARE(got, ok ? inode : quint64(7));
    }

    void pidName_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("pid");
        QTest::newRow("init") << QByteArray("1") << true << 1u;
        QTest::newRow("large") << QByteArray("4194304") << true << 4194304u;
        QTest::newRow("largest 32-bit") << QByteArray("4294967295") << true << 4294967295u;
        // 2^32 does not fit into a pid and would wrap to 0 if the parser narrowed it without a
        // check.
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << false << 0u;
        // 0 stands for "no owner" in the socket rows, so it must not be accepted as the name of a
        // process.
        QTest::newRow("zero") << QByteArray("0") << false << 0u;
        // Folder names of processes have no leading zeros, so "01" is not another spelling of pid
        // 1. socketOwner places such a folder in its tree and relies on its being passed over.
        QTest::newRow("leading zero") << QByteArray("01") << false << 0u;
        QTest::newRow("self") << QByteArray("self") << false << 0u;
        QTest::newRow("net") << QByteArray("net") << false << 0u;
        QTest::newRow("digits then letters") << QByteArray("12a") << false << 0u;
        QTest::newRow("empty") << QByteArray() << false << 0u;
    }
    void pidName() {
        QFETCH(QByteArray, name);
        QFETCH(bool, ok);
        QFETCH(quint32, pid);
        quint32 got = 0;
        QCOMPARE(parsePidName(view(name), got), ok);
        QCOMPARE(got, pid);
    }

    void sysfsNumbers_data() {
        QTest::addColumn<QByteArray>("text");
        // Selects the parser for the row: parseSysfsHex when true, parseSysfsDecimal when false.
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("value");
        QTest::newRow("decimal") << QByteArray("772\n") << false << true << quint64(772);
        QTest::newRow("decimal without newline") << QByteArray("1") << false << true << quint64(1);
        QTest::newRow("beyond 32 bits")
            << QByteArray("1099511627776\n") << false << true << quint64(1099511627776ULL);
        QTest::newRow("largest counter") << QByteArray("18446744073709551615\n") << false << true
                                         << quint64(18446744073709551615ULL);
        QTest::newRow("beyond 64 bits")
            << QByteArray("18446744073709551616\n") << false << false << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << false << quint64(0);
        QTest::newRow("newline only") << QByteArray("\n") << false << false << quint64(0);
        QTest::newRow("negative") << QByteArray("-1\n") << false << false << quint64(0);
        QTest::newRow("letters") << QByteArray("12ab\n") << false << false << quint64(0);
        // One newline at the end is part of the format, but the text must hold a single value. A
        // parser that stopped at the first newline would return 1 here.
        QTest::newRow("two lines") << QByteArray("1\n2\n") << false << false << quint64(0);
        QTest::newRow("hex with prefix")
            << QByteArray("0x1003\n") << true << true << quint64(0x1003);
        QTest::newRow("hex upper prefix") << QByteArray("0X41\n") << true << true << quint64(0x41);
        // The 0x prefix is optional for the hex parser, but a prefix without digits after it, as
        // in the next row, is an error.
        QTest::newRow("hex zero without prefix") << QByteArray("0\n") << true << true << quint64(0);
        QTest::newRow("hex prefix only") << QByteArray("0x\n") << true << false << quint64(0);
        QTest::newRow("hex not hex") << QByteArray("0xZZ\n") << true << false << quint64(0);
        // A 1 followed by sixteen zeros is 2^64, the first value that needs a seventeenth hex
        // digit.
        QTest::newRow("hex beyond 64 bits")
            << QByteArray("0x10000000000000000\n") << true << false << quint64(0);
    }
    void sysfsNumbers() {
        QFETCH(QByteArray, text);
        QFETCH(bool, hex);
        QFETCH(bool, ok);
        QFETCH(quint64, value);
        quint64 got = 0;
        QCOMPARE(hex ? parseSysfsHex(view(text), got) : parseSysfsDecimal(view(text), got), ok);
        QCOMPARE(got, value);
    }

    // proc/net/sockstat and sockstat6: the counts, not the memory figures.
    void sockstat_data() {
        QTest::addColumn<QByteArray>("v4");
        QTest::addColumn<QByteArray>("v6");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVector<quint64>>(
            "counts"); // tcp inuse, orphan, tw, alloc; udp; tcp6; udp6
        // The five counts that are read, 5, 1, 2, 7 and 3, all differ, and the memory figures 9
        // and 4 match none of them, so a value taken from the wrong place shows in the comparison.
        const QByteArray v4 = "sockets: used 290\nTCP: inuse 5 orphan 1 tw 2 alloc 7 mem 9\n"
                              "UDP: inuse 3 mem 4\nUDPLITE: inuse 0\nRAW: inuse 0\n"
                              "FRAG: inuse 0 memory 0\n";
        const QByteArray v6 = "TCP6: inuse 11\nUDP6: inuse 12\nUDPLITE6: inuse 0\n";
        const QVector<quint64> expected = {5, 1, 2, 7, 3, 11, 12};
        QTest::newRow("kernel's format") << v4 << v6 << true << expected;
        // A count is found by the name in front of it. Reading by position would take the memory
        // figure 4 for the UDP count here.
        QTest::newRow("fields in another order")
            << QByteArray("UDP: mem 4 inuse 3\nTCP: alloc 7 tw 2 orphan 1 inuse 5\n") << v6 << true
            << expected;
        QTest::newRow("no trailing newline") << v4.chopped(1) << v6.chopped(1) << true << expected;
        // The UDPLITE line carries the very number that UDP would have, so matching the line name
        // by its beginning would give a full and plausible result. The colon has to follow the
        // name directly.
        QTest::newRow("UDPLITE is not UDP")
            << QByteArray("TCP: inuse 5 orphan 1 tw 2 alloc 7\nUDPLITE: inuse 3\n") << v6 << false
            << QVector<quint64>(7, 0);
        // The result is all or nothing: one missing count clears the others too, so a caller does
        // not get a mixture of real numbers and zeros.
        QTest::newRow("a count missing")
            << QByteArray("TCP: inuse 5 orphan 1 alloc 7\nUDP: inuse 3\n") << v6 << false
            << QVector<quint64>(7, 0);
        // The last field of the TCP line has no value. The search for it must stop at the end of
        // the line and not carry on into the UDP line.
        QTest::newRow("a value missing")
            << QByteArray("TCP: inuse 5 orphan 1 tw 2 alloc\nUDP: inuse 3\n") << v6 << false
            << QVector<quint64>(7, 0);
        QTest::newRow("not a number")
            << QByteArray("TCP: inuse 5 orphan 1 tw x alloc 7\nUDP: inuse 3\n") << v6 << false
            << QVector<quint64>(7, 0);
        QTest::newRow("no IPv6 counts") << v4 << QByteArray() << false << QVector<quint64>(7, 0);
        QTest::newRow("empty") << QByteArray() << QByteArray() << false << QVector<quint64>(7, 0);
    }
    void sockstat() {
        QFETCH(QByteArray, v4);
        QFETCH(QByteArray, v6);
        QFETCH(bool, ok);
        QFETCH(QVector<quint64>, counts);
        SocketCounts got;
        // The preset shows that a failed parse clears its output, since the failing rows expect
        // seven zeros. This differs from parseSocketLine and parseSocketLink, which leave theirs
        // as it was.
        got.tcpInUse = 99;
        QCOMPARE(parseSockstat(view(v4), view(v6), got), ok);
        QCOMPARE(got.available, ok);
        const QVector<quint64> values = {got.tcpInUse,     got.tcpOrphan, got.tcpTimeWait,
                                         got.tcpAllocated, got.udpInUse,  got.tcp6InUse,
                                         got.udp6InUse};
        QCOMPARE(values, counts);
    }

    // The source reads them below its root, and has none where they are missing.
    void sockstatFiles() {
        FakeSystem fake;
        // One source is kept for all three calls while the files appear between them, so it has to
        // read them anew each time and may not remember that they were missing.
        auto source = fake.source();
        QVERIFY(!source->readSocketCounts().available);
        fake.writeFile("proc/net/sockstat", "TCP: inuse 1 orphan 0 tw 0 alloc 1\nUDP: inuse 2\n");
        // With only the IPv4 file there is still no result, because the counts of both families
        // are needed before they are marked available.
        QVERIFY(!source->readSocketCounts().available);
        fake.writeFile("proc/net/sockstat6", "TCP6: inuse 3\nUDP6: inuse 4\n");
        const SocketCounts counts = source->readSocketCounts();
        QVERIFY(counts.available);
        QCOMPARE(counts.udpInUse, 2ULL);
        QCOMPARE(counts.udp6InUse, 4ULL);
    }

    // ---- sys/class/net ----------------------------------------------------

    // Each row adds one interface "if0" beside an always counted "eth0"
    // (1000/100), then damages or leaves its files.
    void interfaces_data() {
        QTest::addColumn<QString>("operstate");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("file");       // file of if0 to replace ("": none)
        QTest::addColumn<QByteArray>("content"); // its new content (null: remove it)
        QTest::addColumn<bool>("counted");

        // A null array asks interfaces() to delete the file, which is different from
        // QByteArray("") in the "tx empty" row: that one is empty but not null and leaves an empty
        // file behind.
        const QByteArray removed;
        QTest::newRow("up") << "up" << 1 << "0x1003"
                            << "" << removed << true;
        // Operstate "up" settles the question by itself. The flags are consulted only where the
        // state is "unknown", as the rows further down show.
        QTest::newRow("up whatever its flags") << "up" << 1 << "0x0"
                                               << "" << removed << true;
        QTest::newRow("loopback up") << "up" << 772 << "0x49"
                                     << "" << removed << false;
        QTest::newRow("loopback unknown, up and running") << "unknown" << 772 << "0x49"
                                                          << "" << removed << false;
        QTest::newRow("down") << "down" << 1 << "0x1002"
                              << "" << removed << false;
        // The flags 0x1043 contain both the up and the running bit, yet the interface is left out:
        // a definite operstate other than "up" wins over the flags. The next three rows repeat
        // this for the other states.
        QTest::newRow("dormant") << "dormant" << 1 << "0x1043"
                                 << "" << removed << false;
        QTest::newRow("lowerlayerdown") << "lowerlayerdown" << 1 << "0x1043"
                                        << "" << removed << false;
        QTest::newRow("notpresent") << "notpresent" << 1 << "0x1043"
                                    << "" << removed << false;
        QTest::newRow("testing") << "testing" << 1 << "0x1043"
                                 << "" << removed << false;
        // With an unknown state both the up bit 0x1 and the running bit 0x40 must be set. 0x10d1
        // has both and counts, as does 0x41; 0x1003 lacks 0x40 and 0x1040 lacks 0x1, so neither of
        // those counts.
        QTest::newRow("unknown, up and running (tunnel)") << "unknown" << 65534 << "0x10d1"
                                                          << "" << removed << true;
        QTest::newRow("unknown, exactly up and running") << "unknown" << 1 << "0x41"
                                                         << "" << removed << true;
        QTest::newRow("unknown, up but not running") << "unknown" << 1 << "0x1003"
                                                     << "" << removed << false;
        QTest::newRow("unknown, running but not up") << "unknown" << 1 << "0x1040"
                                                     << "" << removed << false;
        QTest::newRow("unknown, no flags set") << "unknown" << 1 << "0"
                                               << "" << removed << false;
        // The flags column holds 0x41, which would be counted if the file were intact. The result
        // therefore changes only because of the replaced content.
        QTest::newRow("unknown, flags garbage") << "unknown" << 1 << "0x41"
                                                << "flags" << QByteArray("zz\n") << false;
        QTest::newRow("unknown, flags missing") << "unknown" << 1 << "0x41"
                                                << "flags" << removed << false;
        QTest::newRow("operstate missing") << "up" << 1 << "0x1003"
                                           << "operstate" << removed << false;
        // A card is a card without its type: it is judged by what can be read.
        QTest::newRow("type missing") << "up" << 1 << "0x1003"
                                      << "type" << removed << true;
        QTest::newRow("type garbage") << "up" << 1 << "0x1003"
                                      << "type" << QByteArray("ether\n") << true;
        // The card is up and its counters are readable, but without the device link it is not
        // counted automatically.
        QTest::newRow("device link missing") << "up" << 1 << "0x1003"
                                             << "device" << removed << false;
        // One unreadable counter takes out the whole interface. Its other counter is still
        // readable but must not reach the totals, or sent and received bytes would cover different
        // sets of interfaces.
        QTest::newRow("rx missing") << "up" << 1 << "0x1003"
                                    << "statistics/rx_bytes" << removed << false;
        QTest::newRow("tx missing") << "up" << 1 << "0x1003"
                                    << "statistics/tx_bytes" << removed << false;
        QTest::newRow("rx garbage") << "up" << 1 << "0x1003"
                                    << "statistics/rx_bytes" << QByteArray("lots\n") << false;
        QTest::newRow("tx empty") << "up" << 1 << "0x1003"
                                  << "statistics/tx_bytes" << QByteArray("") << false;
        QTest::newRow("rx beyond 64 bits")
            << "up" << 1 << "0x1003"
            << "statistics/rx_bytes" << QByteArray("18446744073709551616\n") << false;
    }
    void interfaces() {
        QFETCH(QString, operstate);
        QFETCH(int, type);
        QFETCH(QString, flags);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, counted);

        FakeSystem fake;
        // A healthy neighbour for every row: damage to if0 must neither fail the whole read nor
        // change the share of eth0.
        fake.addInterface("eth0", 1000, 100);
        // Beyond 32 bits, so that a narrowed counter shows.
        const quint64 rx = 5000000000ULL, tx = 7000000000ULL;
        fake.addInterface("if0", rx, tx, operstate, type, flags);
        if (!file.isEmpty()) {
            const QString path = "sys/class/net/if0/" + file;
            // Tests for null and not for empty, so that the row with an empty file goes to the
            // writing branch. Removal is verified, because a path that did not exist would leave
            // the interface undamaged.
            if (content.isNull())
                QVERIFY(QFile::remove(fake.root() + '/' + path));
            else
                fake.writeFile(path, content);
        }

        const InterfaceTotals totals = fake.source()->readInterfaceTotals();
        // The read as a whole succeeds even for the damaged rows; ok is about the table, not about
        // a single interface.
        QVERIFY(totals.ok);
        QStringList keys;
        for (const InterfaceCounters &counters : totals.interfaces)
            if (counters.up && counters.countedAutomatically)
                keys.append(counters.key);
        QCOMPARE(keys, counted ? QStringList({"eth0", "if0"}) : QStringList({"eth0"}));
        // When if0 counts, the sum is 1000 + 5000000000 = 5000001000; otherwise it stays at the
        // 1000 bytes of eth0.
        QCOMPARE(totals.rxBytes, 1000 + (counted ? rx : 0));
        QCOMPARE(totals.txBytes, 100 + (counted ? tx : 0));
        // Only now is it certain that if0 is listed behind eth0, so index 1 is valid and belongs
        // to it.
        if (counted) {
            QCOMPARE(totals.interfaces[1].rxBytes, rx);
            QCOMPARE(totals.interfaces[1].txBytes, tx);
        }
    }

    void interfaceTable_data() {
        // The number picks a case of the switch in interfaceTable. 0 matches none of them and
        // leaves the tree as FakeSystem creates it, with a table that has no entries.
        QTest::addColumn<int>("setup");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::addColumn<quint64>("rx"); // sum over the interfaces counted automatically
        QTest::newRow("no interfaces at all") << 0 << true << 0 << quint64(0);
        QTest::newRow("only the loopback, listed but not counted") << 1 << true << 1 << quint64(0);
        QTest::newRow("plain file and dangling link beside an interface")
            << 2 << true << 1 << quint64(1);
        // An empty table is a valid answer with zero totals, while a missing one is a failure. The
        // caller can tell them apart only by ok, since the count and the sums are 0 in both.
        QTest::newRow("table missing") << 3 << false << 0 << quint64(0);
        QTest::newRow("table is a file") << 4 << false << 0 << quint64(0);
    }
    void interfaceTable() {
        QFETCH(int, setup);
        QFETCH(bool, ok);
        QFETCH(int, count);
        QFETCH(quint64, rx);
        FakeSystem fake;
        const QString net = fake.root() + "/sys/class/net";
        switch (setup) {
        case 1:
            fake.addInterface("lo", 500, 500, "unknown", 772, "0x49");
            break;
        case 2:
            fake.addInterface("eth0", 1, 2);
            fake.writeFile("sys/class/net/bonding_masters", "bond0\n");
            // The target does not exist, so the entry has a name in the table but nothing behind
            // it. It must be skipped without spoiling the read of eth0.
            QVERIFY(QFile::link(fake.root() + "/nowhere", net + "/gone0"));
            break;
        case 3:
            // The interface is added before the table goes, so the empty result that follows comes
            // from the removal and not from a tree that had nothing in it.
            fake.addInterface("eth0", 1, 2);
            fake.removeInterfaceTable();
            break;
        case 4:
            // The folder has to go first, because a file cannot be written under the name of an
            // existing folder.
            fake.removeInterfaceTable();
            fake.writeFile("sys/class/net", "eth0\n");
            break;
        }
        const InterfaceTotals totals = fake.source()->readInterfaceTotals();
        QCOMPARE(totals.ok, ok);
        QCOMPARE(totals.interfaces.size(), count);
        QCOMPARE(totals.rxBytes, rx);
        // Works for all the setups because eth0, the one interface that counts, has 1 byte
        // received and 2 sent. The loopback's 500 and 500 stay out of both sums.
        QCOMPARE(totals.txBytes, rx * 2);
    }

    // ---- socket tables read from the tree ---------------------------------

    void tcpRowsFromTree() {
        FakeSystem fake;
        fake.addProcess(42, "server", "/usr/bin/server");
        // The last two arguments are the kernel's state number and the inode. The inode is what
        // ties the row to a process: the links added below name 501 and 502, and the read has to
        // join the two.
        fake.addTcp("127.0.0.1", 8080, "0.0.0.0", 0, 10, 501);
        fake.addTcp("192.168.1.20", 50000, "10.1.2.3", 443, 1, 502);
        fake.addTcp("127.0.0.1", 8080, "127.0.0.1", 54321, 6, 0);
        fake.addSocketFd(42, 3, 501);
        fake.addSocketFd(42, 4, 502);

        const QVector<TcpSocketRow> rows = fake.source()->readTcpTable();
        QCOMPARE(rows.size(), 3);
        // The tree holds the kernel's number 10, while the row must carry the translated state, so
        // this covers the parser and tcpStateFromKernel together.
        QCOMPARE(rows[0].state, quint32(TcpListen));
        QCOMPARE(rows[0].localAddress, ipv4("127.0.0.1"));
        QCOMPARE(rows[0].localPort, port(8080));
        QCOMPARE(rows[0].pid, 42u);
        QCOMPARE(rows[1].state, quint32(TcpEstablished));
        QCOMPARE(rows[1].localAddress, ipv4("192.168.1.20"));
        QCOMPARE(rows[1].localPort, port(50000));
        QCOMPARE(rows[1].remoteAddress, ipv4("10.1.2.3"));
        QCOMPARE(rows[1].remotePort, port(443));
        QCOMPARE(rows[1].pid, 42u);
        QCOMPARE(rows[2].state, quint32(TcpTimeWait));
        QCOMPARE(rows[2].remotePort, port(54321));
        // The time-wait row has inode 0 and hence no owner, but it is still returned, with pid 0.
        QCOMPARE(rows[2].pid, 0u);
    }

    void udpRowsFromTree() {
        FakeSystem fake;
        fake.addProcess(7, "resolver", "/usr/bin/resolver");
        fake.addUdp("127.0.0.53", 53, 900);
        // No process has a link to inode 901. The row must still appear, with pid 0, instead of
        // being dropped for want of an owner.
        fake.addUdp("0.0.0.0", 68, 901);
        fake.addSocketFd(7, 5, 900);

        const QVector<UdpSocketRow> rows = fake.source()->readUdpTable();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].localAddress, ipv4("127.0.0.53"));
        QCOMPARE(rows[0].localPort, port(53));
        QCOMPARE(rows[0].pid, 7u);
        QCOMPARE(rows[1].localPort, port(68));
        QCOMPARE(rows[1].pid, 0u);
    }

    void unreadableTables_data() {
        QTest::addColumn<QString>("remove"); // below the root
        QTest::newRow("socket files missing") << "proc/net";
        QTest::newRow("proc missing") << "proc";
    }
    void unreadableTables() {
        QFETCH(QString, remove);
        FakeSystem fake;
        // Both tables have an owned row at first, so an empty result can only come from what is
        // removed next.
        fake.addTcpOwned(42, 80);
        fake.addUdpOwned(42, 53);
        QVERIFY(QDir(fake.root() + '/' + remove).removeRecursively());
        QVERIFY(fake.source()->readTcpTable().isEmpty());
        QVERIFY(fake.source()->readUdpTable().isEmpty());
    }

    // Reading both tables at once gives what the two reads give one by one,
    // owners included, and replaces whatever the vectors held.
    void tablesReadTogether() {
        FakeSystem fake;
        fake.addProcess(30, "web", "/usr/bin/web");
        fake.addProcess(31, "dns", "/usr/bin/dns");
        fake.addTcpOwned(30, 80);
        fake.addTcpOwned(30, 443, 1);
        fake.addUdpOwned(31, 53);
        // Pid 30 holds TCP and UDP sockets alike, so the combined read has to assign the owners of
        // both tables from the same process without mixing up their inodes.
        fake.addUdpOwned(30, 5353);
        fake.addTcp("127.0.0.1", 80, "127.0.0.1", 50000, 6, 0);
        fake.addUdp("0.0.0.0", 68, 4242);

        // Writes each row as text so that whole tables compare as string lists, and a mismatch
        // prints readable rows. Addresses and ports appear as the raw stored numbers, which is
        // fine because both sides are written the same way.
        const auto tcpText = [](const QVector<TcpSocketRow> &rows) {
            QStringList lines;
            for (const TcpSocketRow &r : rows)
                lines.append(QStringLiteral("%1 %2:%3 %4:%5 %6")
                                 .arg(r.state)
                                 .arg(r.localAddress)
                                 .arg(r.localPort)
                                 .arg(r.remoteAddress)
                                 .arg(r.remotePort)
                                 .arg(r.pid));
            return lines;
        };
        const auto udpText = [](const QVector<UdpSocketRow> &rows) {
            QStringList lines;
            for (const UdpSocketRow &r : rows)
                lines.append(
                    QStringLiteral("%1:%2 %3").arg(r.localAddress).arg(r.localPort).arg(r.pid));
            return lines;
        };
        const QStringList tcpAlone = tcpText(fake.source()->readTcpTable());
        const QStringList udpAlone = udpText(fake.source()->readUdpTable());
        // Without the sizes the comparisons below would also succeed if every read returned
        // nothing.
        QCOMPARE(tcpAlone.size(), 3);
        QCOMPARE(udpAlone.size(), 3);

        // Five blank rows to begin with, more than the three expected, so that appending to the
        // old content or overwriting only part of it would show.
        QVector<TcpSocketRow> tcp(5);
        QVector<UdpSocketRow> udp(5);
        fake.source()->readSocketTables(&tcp, &udp);
        QCOMPARE(tcpText(tcp), tcpAlone);
        QCOMPARE(udpText(udp), udpAlone);
        // A null pointer means that this table is not wanted; the other one must be read in full
        // all the same.
        fake.source()->readSocketTables(nullptr, &udp);
        QCOMPARE(udpText(udp), udpAlone);
        fake.source()->readSocketTables(&tcp, nullptr);
        QCOMPARE(tcpText(tcp), tcpAlone);

        // The vectors still hold the rows of the last read. A read that finds no files must empty
        // them and not leave old sockets behind.
        QVERIFY(QDir(fake.root() + "/proc").removeRecursively());
        fake.source()->readSocketTables(&tcp, &udp);
        QVERIFY(tcp.isEmpty());
        QVERIFY(udp.isEmpty());
    }

    // One socket with inode `inode`; each pid of `holders` holds it, the
    // fd folders of `broken` cannot be read, and every holder also has other
    // kinds of descriptors open.
    void socketOwner_data() {
        QTest::addColumn<quint64>("inode");
        QTest::addColumn<QList<quint32>>("holders");
        QTest::addColumn<QList<quint32>>("broken");
        QTest::addColumn<quint32>("owner");
        using Pids = QList<quint32>;
        QTest::newRow("one holder") << quint64(500) << Pids{7} << Pids{} << 7u;
        // As text the names sort 1000, 20, 300, so taking the first holder in name order would
        // give 1000. The pids have to be compared as numbers, which gives 20.
        QTest::newRow("lowest pid of several, not the first in name order")
            << quint64(500) << Pids{300, 20, 1000} << Pids{} << 20u;
        QTest::newRow("nobody holds it") << quint64(500) << Pids{} << Pids{} << 0u;
        // Pid 7 does have a link with inode 0, but a row with that inode has no socket, so it must
        // not be matched to it.
        QTest::newRow("inode 0 is nobody's") << quint64(0) << Pids{7} << Pids{} << 0u;
        // Pid 5 would win as the lowest, but its descriptors cannot be listed. It is passed over
        // and the search goes on to pid 9.
        QTest::newRow("holder whose fd folder is a file")
            << quint64(500) << Pids{5, 9} << Pids{5} << 9u;
        QTest::newRow("only holder unreadable") << quint64(500) << Pids{5} << Pids{5} << 0u;
    }
    void socketOwner() {
        QFETCH(quint64, inode);
        QFETCH(QList<quint32>, holders);
        QFETCH(QList<quint32>, broken);
        QFETCH(quint32, owner);

        FakeSystem fake;
        fake.addTcp("127.0.0.1", 8080, "0.0.0.0", 0, 10, inode);
        // A process holding other sockets and descriptors that look alike.
        fake.addProcess(2, "other", "/usr/bin/other");
        fake.addSocketFd(2, 3, 5000);
        // The decoys belong to pid 2, which is lower than any real holder. If one of them were
        // taken for socket 500, pid 2 would win as the lowest and the test would fail, even in the
        // row that has no holder.
        fake.addFdLink(2, 4, "pipe:[500]");
        fake.addFdLink(2, 5, "/tmp/socket:[500]");
        // A regular file with the right words as content. Only the target of a link counts, so
        // this must not match.
        fake.writeFile("proc/2/fd/6", "socket:[500]");
        for (quint32 pid : holders) {
            fake.addProcess(pid, "holder", "/usr/bin/holder");
            fake.addFdLink(pid, 0, "/dev/null");
            fake.addFdLink(pid, 1, "anon_inode:[eventpoll]");
            fake.addSocketFd(pid, 9, inode);
        }
        for (quint32 pid : broken) {
            const QString fd = QStringLiteral("proc/%1/fd").arg(pid);
            // The folder was filled by the loop above and has to be removed before a file can take
            // its name. Pid 5 remains a process, just one whose descriptors cannot be listed.
            QVERIFY(QDir(fake.root() + '/' + fd).removeRecursively());
            fake.writeFile(fd, "not a folder");
        }
        // A second socket, held by the highest pid: the walk must not stop
        // before it, however the first one's holders were counted.
        fake.addTcp("127.0.0.1", 8081, "0.0.0.0", 0, 10, 501);
        fake.addProcess(5000, "late", "/usr/bin/late");
        fake.addSocketFd(5000, 3, 501);
        // An entry of proc that looks like a process but is none.
        QVERIFY(QDir().mkpath(fake.root() + "/proc/01/fd"));
        // If "01" were read as pid 1, it would be the lowest holder of inode 500 and displace the
        // expected owner. The direct call stores exactly this text as the target, although nothing
        // of that name exists.
        QCOMPARE(::symlink("socket:[500]", qPrintable(fake.root() + "/proc/01/fd/3")), 0);

        const QVector<TcpSocketRow> rows = fake.source()->readTcpTable();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].pid, owner);
        QCOMPARE(rows[1].pid, 5000u);
    }

    // ---- process image path and name --------------------------------------

    void processNames_data() {
        QTest::addColumn<QString>("exe");     // link target ("": no link)
        QTest::addColumn<QByteArray>("comm"); // file content (null: no file)
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("both") << "/usr/bin/firefox-esr" << QByteArray("firefox-esr\n")
                              << "/usr/bin/firefox-esr"
                              << "firefox-esr";
        // Linux appends " (deleted)" to the link target once the file of a running program has
        // been removed. The mark is not part of the path and has to be cut off.
        QTest::newRow("deleted executable")
            << "/usr/lib/app/worker (deleted)" << QByteArray("worker\n") << "/usr/lib/app/worker"
            << "worker";
        // Only one mark is removed, because a file name may itself end in that text; what remains
        // is then the real path.
        QTest::newRow("only the last deleted mark goes")
            << "/opt/a (deleted) (deleted)" << QByteArray("a\n") << "/opt/a (deleted)"
            << "a";
        QTest::newRow("deleted inside the name stays")
            << "/opt/x (deleted)y" << QByteArray("x\n") << "/opt/x (deleted)y"
            << "x";
        QTest::newRow("blanks and UTF-8")
            << "/opt/My App/caf\u00e9" << QByteArray("caf\xc3\xa9\n") << "/opt/My App/caf\u00e9"
            << "caf\u00e9";
        // With no exe link the path is empty but the name is still found, so the two lookups must
        // not depend on each other.
        QTest::newRow("comm without newline") << "" << QByteArray("kworker/0:1") << ""
                                              << "kworker/0:1";
        // The file ends in one newline of its own. A second one before it belongs to the name, so
        // trimming all trailing blanks would be wrong.
        QTest::newRow("only one newline removed") << "" << QByteArray("odd\n\n") << ""
                                                  << "odd\n";
        QTest::newRow("empty comm") << "" << QByteArray("") << ""
                                    << "";
        QTest::newRow("neither") << "" << QByteArray() << ""
                                 << "";
    }
    void processNames() {
        QFETCH(QString, exe);
        QFETCH(QByteArray, comm);
        QFETCH(QString, path);
        QFETCH(QString, name);
        FakeSystem fake;
        // The name given here is overwritten or deleted below, so it can only turn up in a result
        // if the wrong file is read.
        fake.addProcess(42, "placeholder", exe);
        const QString commPath = fake.root() + "/proc/42/comm";
        if (comm.isNull())
            QVERIFY(QFile::remove(commPath));
        else
            fake.writeFile("proc/42/comm", comm);
        // The path comes from the exe link and the name from the comm file. Neither is derived
        // from the other, which is why the table lists them separately.
        QCOMPARE(fake.source()->queryProcessImagePath(42), path);
        QCOMPARE(fake.source()->findProcessExeName(42), name);
    }

    void vanishedProcess_data() {
        QTest::addColumn<quint32>("pid");
        QTest::newRow("ended") << 42u;
        QTest::newRow("pid 0") << 0u;
    }
    void vanishedProcess() {
        QFETCH(quint32, pid);
        FakeSystem fake;
        fake.addProcess(42, "gone", "/usr/bin/gone");
        // The process is created first and then removed, so pid 42 is one that existed and ended.
        // Both lookups must answer with empty text, as they also must for pid 0, which has no
        // folder.
        fake.removeProcess(42);
        QVERIFY(fake.source()->queryProcessImagePath(pid).isEmpty());
        QVERIFY(fake.source()->findProcessExeName(pid).isEmpty());
    }
};

// Creates the main function with a QCoreApplication, so the tests run without a display. The moc
// file has to be included in this source because the Q_OBJECT class is declared here and not in a
// header.
QTEST_GUILESS_MAIN(SnapshotLinuxTest)
#include "test_snapshot_linux.moc"
