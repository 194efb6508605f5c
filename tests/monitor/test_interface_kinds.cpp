// Which interfaces are counted automatically, judged from sysfs folders laid
// out with the files each kind of interface really has.

#include "fixtures.h"

#include "monitor/counted_interfaces.h"
#include "monitor/interface_kinds_linux.h"
#include "monitor/network_snapshot.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <utility>

namespace {

// One sys/class/net/<name> folder.
struct Folder {
    // The two last arguments may be left out. A port of a bridge or bond that is linked to no
    // other interface still has to pass 0 for `link` to reach `m`, as "eno1" does with 16, 0,
    // "bond0".
    Folder(QString n, int t, QString state, QString f, bool dev, QByteArray devtype, QStringList e,
           int index, int link = 0, QString m = {})
        : name(std::move(n)), type(t), operstate(std::move(state)), flags(std::move(f)),
          device(dev), devType(std::move(devtype)), entries(std::move(e)), ifindex(index),
          iflink(link), master(std::move(m)) {}
    QString name;
    int type;
    QString operstate;
    QString flags;
    bool device;
    QByteArray devType;  // DEVTYPE= line of uevent, none when empty
    QStringList entries; // further files or folders that mark the kind ("bridge/", "tun_flags")
    int ifindex;
    int iflink;     // 0: the interface's own index
    QString master; // bridge or bond it is a port of
};

// Lays out one folder under sys/class/net. Each interface gets the same counters, 1000 received
// and 100 sent, so a total tells how many interfaces went into it. The fixture call comes first,
// and the files that mark the kind are added to its folder.
void write(FakeSystem &fake, const Folder &f) {
    if (f.device)
        fake.addInterface(f.name, 1000, 100, f.operstate, f.type, f.flags);
    else
        fake.addVirtualInterface(f.name, 1000, 100, f.operstate, f.type, f.flags);
    const QString base = QStringLiteral("sys/class/net/") + f.name + QLatin1Char('/');
    // The DEVTYPE line is left out altogether for kinds without one; an empty value is a case of
    // its own, which damagedFolders_data() covers.
    QByteArray uevent;
    if (!f.devType.isEmpty())
        uevent += "DEVTYPE=" + f.devType + '\n';
    uevent += "INTERFACE=" + f.name.toUtf8() + "\nIFINDEX=" + QByteArray::number(f.ifindex) + '\n';
    fake.writeFile(base + "uevent", uevent);
    fake.writeFile(base + "ifindex", QByteArray::number(f.ifindex) + '\n');
    // An interface that stands on no other has its own index here: "lo" writes 1 and 1.
    // "enp3s0.100" has index 14 and link 2, which leads to "enp3s0".
    fake.writeFile(base + "iflink", QByteArray::number(f.iflink ? f.iflink : f.ifindex) + '\n');
    // A trailing slash asks for an empty folder, anything else for a file. All such files get the
    // same content, so the tests rest on an entry being there and not on what it says.
    for (const QString &entry : f.entries) {
        if (entry.endsWith(QLatin1Char('/')))
            QDir(fake.root()).mkpath(base + entry);
        else
            fake.writeFile(base + entry, "1\n");
    }
    // The target is relative to the interface's own folder: "../docker0" leads from veth3f2a1b to
    // its sibling docker0. It may be written before the master's folder exists, as enp3s0 is
    // before br-wan in pppoeSessions().
    if (!f.master.isEmpty())
        fake.writeLink(base + "master", "../" + f.master.toUtf8());
}

// Every kind a desktop, a container host or a laptop with a modem has.
QVector<Folder> everyKind() {
    // Indexes must be unique, since links refer to them: the VLAN, "macvlan0" and "ipvl0" all
    // point at 2, "enp3s0". The veth points at 21, an index no folder here has, as when its peer
    // is in a container. A name added here needs an entry in expectedKinds.
    return {
        {"lo", 772, "unknown", "0x9", false, "", {}, 1},
        {"enp3s0", 1, "up", "0x1003", true, "", {}, 2},
        {"wlp2s0", 1, "up", "0x1003", true, "wlan", {"wireless/", "phy80211"}, 3},
        {"usb0", 1, "up", "0x1003", true, "", {}, 4}, // USB tethering (RNDIS)
        {"wwan0", 1, "up", "0x1003", true, "wwan", {}, 5},
        {"wwp0s20u4i6", 519, "unknown", "0x10d1", true, "", {}, 6}, // raw-IP modem
        {"ppp0", 512, "unknown", "0x10d1", false, "ppp", {}, 7},    // serial modem
        {"docker0", 1, "up", "0x1003", false, "bridge", {"bridge/"}, 8},
        {"veth3f2a1b", 1, "up", "0x1003", false, "", {}, 9, 21, "docker0"},
        {"virbr0", 1, "up", "0x1003", false, "bridge", {"bridge/"}, 10},
        {"vnet0", 1, "unknown", "0x1043", false, "", {"tun_flags"}, 11, 0, "virbr0"},
        {"tun0", 65534, "unknown", "0x10d1", false, "", {"tun_flags"}, 12},
        {"wg0", 65534, "unknown", "0xd1", false, "wireguard", {}, 13},
        {"enp3s0.100", 1, "up", "0x1003", false, "vlan", {}, 14, 2},
        {"bond0", 1, "up", "0x1403", false, "bond", {"bonding/"}, 15},
        {"eno1", 1, "up", "0x1803", true, "", {}, 16, 0, "bond0"},
        {"eno2", 1, "up", "0x1803", true, "", {}, 17, 0, "bond0"},
        {"team0", 1, "up", "0x1003", false, "", {}, 18},
        {"dummy0", 1, "unknown", "0xc3", false, "", {}, 19},
        {"macvlan0", 1, "up", "0x1003", false, "", {}, 20, 2},
        {"ipvl0", 1, "unknown", "0x1043", false, "", {}, 22, 2},
        {"sit0", 776, "unknown", "0xc1", false, "", {}, 23},
        {"gre1", 778, "unknown", "0xc1", false, "", {}, 24},
        {"vxlan42", 1, "unknown", "0x1043", false, "vxlan", {}, 25},
        {"mon0", 803, "unknown", "0x1043", true, "wlan", {"phy80211"}, 26}, // monitor mode
    };
}

// Kind and counting are checked apart, since a device link does not settle the second: "mon0" has
// one and is not counted, "ppp0" has none and is.
struct Expected {
    InterfaceKind kind;
    bool counted;
};

// Interfaces stacked on others are not counted, because their bytes pass through a counted one as
// well: with "bond0" added to "eno1" and "eno2", the same traffic would count twice. A name not
// listed here would be compared with a zero kind and "not counted", the result of value() for an
// unknown key.
const QMap<QString, Expected> expectedKinds = {
    {"lo", {InterfaceKind::Loopback, false}},
    {"enp3s0", {InterfaceKind::Ethernet, true}},
    {"wlp2s0", {InterfaceKind::WiFi, true}},
    {"usb0", {InterfaceKind::Ethernet, true}},
    {"wwan0", {InterfaceKind::MobileBroadband, true}},
    {"wwp0s20u4i6", {InterfaceKind::MobileBroadband, true}},
    {"ppp0", {InterfaceKind::PointToPoint, true}},
    {"docker0", {InterfaceKind::Bridge, false}},
    {"veth3f2a1b", {InterfaceKind::Virtual, false}},
    {"virbr0", {InterfaceKind::Bridge, false}},
    {"vnet0", {InterfaceKind::TunTap, false}},
    {"tun0", {InterfaceKind::TunTap, false}},
    {"wg0", {InterfaceKind::WireGuard, false}},
    {"enp3s0.100", {InterfaceKind::Vlan, false}},
    {"bond0", {InterfaceKind::Bond, false}},
    {"eno1", {InterfaceKind::Ethernet, true}},
    {"eno2", {InterfaceKind::Ethernet, true}},
    {"team0", {InterfaceKind::Virtual, false}},
    {"dummy0", {InterfaceKind::Virtual, false}},
    {"macvlan0", {InterfaceKind::Virtual, false}},
    {"ipvl0", {InterfaceKind::Virtual, false}},
    {"sit0", {InterfaceKind::Tunnel, false}},
    {"gre1", {InterfaceKind::Tunnel, false}},
    {"vxlan42", {InterfaceKind::Tunnel, false}},
    {"mon0", {InterfaceKind::Capture, false}},
};

// Both flags are needed, so an interface that is down drops out even if its kind is counted. The
// names keep the order of the reading, and the expected lists have to follow it.
QStringList countedNames(const InterfaceTotals &totals) {
    QStringList names;
    for (const InterfaceCounters &i : totals.interfaces)
        if (i.up && i.countedAutomatically)
            names.append(i.name);
    return names;
}

// The pointer leads into the list of `totals`, so it must not outlive that object; null means that
// the interface was not listed.
const InterfaceCounters *find(const InterfaceTotals &totals, const QString &name) {
    for (const InterfaceCounters &i : totals.interfaces)
        if (i.name == name)
            return &i;
    return nullptr;
}

// The parser has to pass over this line by itself: pppoeParser_data() has tables with it and
// without it.
const QByteArray pppoeHeader = "Id       Address              Device\n";

} // namespace

// Each test makes a FakeSystem of its own and reads it through source(), so no folder is carried
// from one data row to the next. Only pppoeParser() needs no tree, as it hands text straight to
// the parser.
class InterfaceKindsTest : public QObject {
    Q_OBJECT
private slots:
    void everyKindInOneTree() {
        FakeSystem fake;
        for (const Folder &f : everyKind())
            write(fake, f);
        const InterfaceTotals totals = fake.source()->readInterfaceTotals();
        QVERIFY(totals.ok);
        // The loop below sees only what was listed, so a folder left out of the reading would go
        // unnoticed without this.
        QCOMPARE(totals.interfaces.size(), everyKind().size());
        for (const InterfaceCounters &i : totals.interfaces) {
            const Expected expected = expectedKinds.value(i.name);
            // The message names the interface and the kind found, which a bare comparison inside a
            // loop would not tell.
            QVERIFY2(i.kind == expected.kind,
                     qPrintable(i.name + QStringLiteral(" is ") + interfaceKindName(i.kind)));
            QVERIFY2(i.countedAutomatically == expected.counted, qPrintable(i.name));
        }
        // The machine's traffic is the sum over the hardware and the modem
        // links, each 1000/100 in the fixture.
        const QStringList counted = countedNames(totals);
        QCOMPARE(counted, QStringList({"eno1", "eno2", "enp3s0", "ppp0", "usb0", "wlp2s0", "wwan0",
                                       "wwp0s20u4i6"}));
        // Eight interfaces are counted, so the totals are 8000 and 800. The other folders carry
        // the same counters and would show up here if they were added.
        QCOMPARE(totals.rxBytes, quint64(1000 * counted.size()));
        QCOMPARE(totals.txBytes, quint64(100 * counted.size()));
    }

    // A folder that cannot be read whole is judged by what can be read.
    void damagedFolders_data() {
        QTest::addColumn<QString>("entry");      // file or folder of eth0 to damage
        QTest::addColumn<QByteArray>("content"); // null: remove; "<dir>": a folder in its place
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("counted");
        // A default-constructed QByteArray is null, which damagedFolders() tells apart from
        // content that is merely empty.
        const QByteArray removed, folder("<dir>");
        QTest::newRow("no uevent") << "uevent" << removed << true << true;
        QTest::newRow("uevent unreadable") << "uevent" << folder << true << true;
        // The last line counts even without a newline: the type "bridge" is taken from it, and
        // eth0 is no longer counted despite its device link.
        QTest::newRow("uevent without newline")
            << "uevent" << QByteArray("DEVTYPE=bridge") << true << false;
        QTest::newRow("uevent garbage") << "uevent" << QByteArray("\x01\xff=\n=\n") << true << true;
        QTest::newRow("DEVTYPE empty") << "uevent" << QByteArray("DEVTYPE=\n") << true << true;
        QTest::newRow("type unreadable") << "type" << folder << true << true;
        QTest::newRow("flags unreadable") << "flags" << folder << true << true;
        // Without a readable operstate the interface stays listed but is not counted, unlike with
        // an unreadable type or flags.
        QTest::newRow("operstate unreadable") << "operstate" << folder << true << false;
        // The link itself is the sign of hardware; whether its target exists does not matter.
        QTest::newRow("device link dangling")
            << "device" << QByteArray("<dangling>") << true << true;
        QTest::newRow("device is a plain file") << "device" << QByteArray("x\n") << true << true;
        QTest::newRow("ifindex garbage") << "ifindex" << QByteArray("-1\n") << true << true;
        // An interface without readable counters is left out of the list, not shown with zeros.
        QTest::newRow("counters unreadable") << "statistics/rx_bytes" << folder << false << false;
        QTest::newRow("statistics missing") << "statistics" << removed << false << false;
    }
    void damagedFolders() {
        QFETCH(QString, entry);
        QFETCH(QByteArray, content);
        QFETCH(bool, listed);
        QFETCH(bool, counted);
        FakeSystem fake;
        // Undamaged, this is a plain card that is listed and counted, so every other result comes
        // from the damage.
        write(fake, {"eth0", 1, "up", "0x1003", true, "", {}, 2});
        const QString path = fake.root() + QStringLiteral("/sys/class/net/eth0/") + entry;
        // QFile::remove() deletes a file or a symbolic link, the link and not its target, but no
        // folder. What is then left, such as "statistics", goes with the second call, which has
        // nothing to do when the path is already gone.
        QFile::remove(path);
        QDir(path).removeRecursively();
        // The two markers are tested before the content is taken literally, and null content
        // leaves the entry removed. A folder in place of a file fails to read even for root, whom
        // cleared permission bits would not stop.
        if (content == "<dir>")
            QVERIFY(QDir().mkpath(path));
        else if (content == "<dangling>")
            fake.writeLink("sys/class/net/eth0/" + entry, "../../../devices/gone");
        else if (!content.isNull())
            fake.writeFile("sys/class/net/eth0/" + entry, content);

        const InterfaceTotals totals = fake.source()->readInterfaceTotals();
        QVERIFY(totals.ok);
        const InterfaceCounters *eth0 = find(totals, "eth0");
        // Listed and counted are compared apart, as an interface can be listed without being
        // counted; the reading as a whole has to succeed in either case.
        QCOMPARE(eth0 != nullptr, listed);
        QCOMPARE(countedNames(totals), counted ? QStringList{"eth0"} : QStringList{});
    }

    void pppoeSessions_data() {
        QTest::addColumn<QByteArray>("pppoe"); // proc/net/pppoe; null: no such file
        QTest::addColumn<QStringList>("counted");
        const QByteArray none;
        // A PPPoE session's bytes show on ppp0 and again on the card below it. The card is
        // therefore dropped and ppp0 stays; this is the full list, when no card lies below a
        // session.
        const QStringList all = {"enp1s0", "enp2s0", "enp3s0", "ppp0"};
        // Null content means that the file does not exist, which must give the same result as a
        // table with no sessions.
        QTest::newRow("serial modem: no PPPoE module") << none << all;
        QTest::newRow("no sessions") << pppoeHeader << all;
        QTest::newRow("session over a card")
            << pppoeHeader + "00000A1B 00:11:22:33:44:55   enp1s0\n"
            << QStringList{"enp2s0", "enp3s0", "ppp0"};
        // The table names enp2s0.7, which is not counted anyway. Its iflink is 3, the index of
        // enp2s0, and that card is the one to drop.
        QTest::newRow("session over a VLAN of a card")
            << pppoeHeader + "00000002 00:11:22:33:44:55 enp2s0.7\n"
            << QStringList{"enp1s0", "enp3s0", "ppp0"};
        // A bridge has no single interface below it; the card is found the other way round, as the
        // port whose master is br-wan: enp3s0.
        QTest::newRow("session over a bridge: its port")
            << pppoeHeader + "00000003 00:11:22:33:44:55   br-wan\n"
            << QStringList{"enp1s0", "enp2s0", "ppp0"};
        QTest::newRow("session over an unknown device")
            << pppoeHeader + "00000003 00:11:22:33:44:55   enp9s0\n"
            << all;
        // The lines fail by an id that is not hex, a short address and a last line without
        // newline. Each names a card of the tree, so accepting one would shorten the list.
        QTest::newRow("malformed lines are ignored")
            << pppoeHeader + "zz 00:11:22:33:44:55 enp1s0\n00000001 00:11 enp2s0\n"
                             "00000001 00:11:22:33:44:55 enp3s0"
            << all;
    }
    void pppoeSessions() {
        QFETCH(QByteArray, pppoe);
        QFETCH(QStringList, counted);
        FakeSystem fake;
        write(fake, {"enp1s0", 1, "up", "0x1003", true, "", {}, 2});
        // Index 3 is what the VLAN in the next line links to; the two numbers have to be changed
        // together.
        write(fake, {"enp2s0", 1, "up", "0x1003", true, "", {}, 3});
        write(fake, {"enp2s0.7", 1, "up", "0x1003", false, "vlan", {}, 4, 3});
        write(fake, {"enp3s0", 1, "up", "0x1003", true, "", {}, 5, 0, "br-wan"});
        write(fake, {"br-wan", 1, "up", "0x1003", false, "bridge", {"bridge/"}, 6});
        write(fake, {"ppp0", 512, "unknown", "0x10d1", false, "ppp", {}, 7});
        // A table with only its header is still written, so an absent file and an empty table stay
        // two cases.
        if (!pppoe.isNull())
            fake.writeFile("proc/net/pppoe", pppoe);
        QCOMPARE(countedNames(fake.source()->readInterfaceTotals()), counted);
    }

    void pppoeParser_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("devices");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("header only") << pppoeHeader << QStringList{};
        QTest::newRow("sessions in file order")
            << pppoeHeader + "00000A1B 00:11:22:33:44:55     eth0\n"
                             "0000FFFF AA:BB:CC:DD:EE:FF enp0s31f6.101\n"
            << QStringList{"eth0", "enp0s31f6.101"};
        // Without its newline the line may have been cut within the name, and "et" would pass for
        // a device, so it is dropped.
        QTest::newRow("cut last line")
            << pppoeHeader + "00000001 00:11:22:33:44:55     et" << QStringList{};
        QTest::newRow("id not hex")
            << QByteArray("0000000G 00:11:22:33:44:55 eth0\n") << QStringList{};
        // Nine hex digits, one more than the eight of the accepted lines.
        QTest::newRow("id too long")
            << QByteArray("000000001 00:11:22:33:44:55 eth0\n") << QStringList{};
        QTest::newRow("address short")
            << QByteArray("00000001 00:11:22:33:44 eth0\n") << QStringList{};
        QTest::newRow("extra field")
            << QByteArray("00000001 00:11:22:33:44:55 eth0 x\n") << QStringList{};
        // The name has 16 characters; Linux allows 15, as its 16-byte buffer also holds the
        // terminating zero.
        QTest::newRow("name longer than the kernel allows")
            << QByteArray("00000001 00:11:22:33:44:55 abcdefghijklmnop\n") << QStringList{};
        // Fields may be parted by tabs and follow leading white space. The line also comes first
        // with no header before it, so the parser must not skip the first line unseen.
        QTest::newRow("tabs and CR-free lines")
            << QByteArray("\t00000001\t00:11:22:33:44:55\teth1\n") << QStringList{"eth1"};
    }
    void pppoeParser() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, devices);
        QStringList got;
        // The view carries its length and needs no terminating zero; it points into `text`, which
        // outlives the loop. The order of the result is compared too.
        for (const std::string &d :
             parsePppoeDevices(std::string_view(text.constData(), size_t(text.size()))))
            got.append(QString::fromStdString(d));
        QCOMPARE(got, devices);
    }
};

QTEST_MAIN(InterfaceKindsTest)
#include "test_interface_kinds.moc"
