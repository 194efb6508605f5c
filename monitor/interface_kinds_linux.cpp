/*
 * Reads what sysfs tells about a network interface and derives its kind, whether it is up and
 * whether it counts by default. The readers fill a SysfsInterfaceFacts from the interface's open
 * folder, and the decisions then use those facts alone, without touching the file system. Facts
 * that change are read separately, so they can be refreshed without reading the fixed ones again.
 * excludePppoeCarriers works on the finished list and relies on the kind and the automatic mark,
 * so both must be filled in before it runs.
 */
#include "monitor/interface_kinds_linux.h"

#include "monitor/fs_io_linux.h"
#include "monitor/procfs_parsers_linux.h"

#include <sys/stat.h>

namespace {

constexpr std::size_t maxValueBytes = 4096;
constexpr std::size_t maxLinkBytes = 4096;
// Longest interface name the kernel allows (IFNAMSIZ - 1).
constexpr std::size_t maxNameBytes = 15;
// Bridges over bonds over VLANs: deeper stacks are not built in practice.
constexpr int maxStackDepth = 4;

// ARPHRD_* numbers of the kinds told apart here.
constexpr quint64 arphrdPpp = 512;
constexpr quint64 arphrdRawIp = 519;
constexpr quint64 arphrdTunnel = 768;
constexpr quint64 arphrdTunnel6 = 769;
constexpr quint64 arphrdLoopback = 772;
constexpr quint64 arphrdSit = 776;
constexpr quint64 arphrdIpGre = 778;
constexpr quint64 arphrdIeee80211 = 801;
constexpr quint64 arphrdIeee80211Radiotap = 803;
constexpr quint64 arphrdIp6Gre = 823;

constexpr quint64 iffUp = 0x1;
constexpr quint64 iffRunning = 0x40;

bool exists(int dirFd, const char *path) {
    struct stat st {};
    // Looks at the entry itself, so a symbolic link is present even when its target cannot be
    // reached.
    return ::fstatat(dirFd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool readNumber(int dirFd, const char *path, quint64 &value, bool hex = false) {
    std::string text;
    if (!readValueAt(dirFd, path, text, maxValueBytes))
        return false;
    return hex ? parseSysfsHex(text, value) : parseSysfsDecimal(text, value);
}

// The value of `key` in a uevent text ("DEVTYPE=bridge\n..."); empty when absent.
std::string_view ueventValue(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The '=' must follow the key directly, or a longer key with the same beginning would
        // match.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=')
            return line.substr(key.size() + 1);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "aa:bb:cc:dd:ee:ff"
bool isMacAddress(std::string_view text) {
    if (text.size() != 17)
        return false;
    // Positions 2, 5, 8, 11 and 14 must hold colons and the other twelve hex digits.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i % 3 == 2 ? text[i] != ':' : !isHex(text[i]))
            return false;
    return true;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// The whitespace-separated words of one line.
std::vector<std::string_view> words(std::string_view line) {
    // The results are views into the line's text and must not outlive it.
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        if (i > start)
            result.push_back(line.substr(start, i - start));
    }
    return result;
}

} // namespace

void readSysfsFixedFacts(int fd, SysfsInterfaceFacts &facts) {
    // Each number has a flag beside it, because a failed read must stay distinct from a value of
    // 0.
    facts.hasType = readNumber(fd, "type", facts.type);
    facts.hasIfindex = readNumber(fd, "ifindex", facts.ifindex);
    facts.hasIflink = readNumber(fd, "iflink", facts.iflink);
    std::string text;
    facts.devType.clear();
    if (readValueAt(fd, "uevent", text, maxValueBytes))
        facts.devType = std::string(ueventValue(text, "DEVTYPE"));
    facts.hasDevice = exists(fd, "device");
    facts.hasBridge = exists(fd, "bridge");
    facts.hasBonding = exists(fd, "bonding");
    facts.hasTunFlags = exists(fd, "tun_flags");
    facts.hasWireless = exists(fd, "wireless") || exists(fd, "phy80211");
}

void readSysfsChangingFacts(int fd, SysfsInterfaceFacts &facts) {
    // The flags are parsed as hexadecimal, such as 0x1003, while the other numbers here are
    // decimal.
    facts.hasFlags = readNumber(fd, "flags", facts.flags, true);
    std::string text;
    facts.operstate.clear();
    if (readValueAt(fd, "operstate", text, maxValueBytes))
        facts.operstate = std::string(sysfsWord(text));
    facts.master.clear();
    // The last part of the link's target is the master's name, so "../br0" gives "br0". An
    // interface without a master has no such link and keeps the empty name.
    if (readLinkAt(fd, "master", text, maxLinkBytes)) {
        const std::size_t slash = text.rfind('/');
        facts.master = slash == std::string::npos ? text : text.substr(slash + 1);
    }
}

void readSysfsInterfaceFacts(int fd, SysfsInterfaceFacts &facts) {
    // A number whose file cannot be read is left as it was, so values from an earlier use are
    // cleared first.
    facts = {};
    readSysfsFixedFacts(fd, facts);
    readSysfsChangingFacts(fd, facts);
}

// The order of the tests matters, because one interface can match several. A bridge usually has
// type 1 and no device link and would end up as Virtual if it were not caught early; a Wi-Fi card
// with type 1 and a device link would pass for Ethernet.
InterfaceKind linuxInterfaceKind(const SysfsInterfaceFacts &f) {
    const std::string &devType = f.devType;
    // An unreadable type becomes 0, which matches none of the numbers tested below.
    const quint64 type = f.hasType ? f.type : 0;
    if (type == arphrdLoopback)
        return InterfaceKind::Loopback;
    if (devType == "bridge" || f.hasBridge)
        return InterfaceKind::Bridge;
    if (devType == "bond" || f.hasBonding)
        return InterfaceKind::Bond;
    if (devType == "vlan")
        return InterfaceKind::Vlan;
    if (devType == "wireguard")
        return InterfaceKind::WireGuard;
    if (f.hasTunFlags)
        return InterfaceKind::TunTap;
    if (type == arphrdPpp || devType == "ppp")
        return InterfaceKind::PointToPoint;
    // Must come before the Wi-Fi test, since a wireless card in monitor mode still has its
    // wireless entries.
    if (type >= arphrdIeee80211 && type <= arphrdIeee80211Radiotap)
        return InterfaceKind::Capture;
    if (devType == "vxlan" || devType == "geneve" || type == arphrdTunnel ||
        type == arphrdTunnel6 || type == arphrdSit || type == arphrdIpGre || type == arphrdIp6Gre)
        return InterfaceKind::Tunnel;
    if (devType == "wlan" || f.hasWireless)
        return InterfaceKind::WiFi;
    if (devType == "wwan" || type == arphrdRawIp)
        return InterfaceKind::MobileBroadband;
    // By now the kinds that are known by name or type are gone; what has no device link, such as
    // one end of a veth pair, has no hardware behind it.
    if (!f.hasDevice)
        return InterfaceKind::Virtual;
    return type == 1 ? InterfaceKind::Ethernet : InterfaceKind::Other;
}

bool linuxInterfaceUp(const SysfsInterfaceFacts &f) {
    if (f.operstate == "up")
        return true;
    // The loopback reports no state and is never "running"; up is all it says.
    if (f.hasType && f.type == arphrdLoopback)
        return f.hasFlags && (f.flags & iffUp);
    // Some drivers never set a state and stay "unknown", so the flags decide: both bits, together
    // 0x41, must be set. Any other state, such as "down", gives false whatever the flags say.
    return f.operstate == "unknown" && f.hasFlags &&
           (f.flags & (iffUp | iffRunning)) == (iffUp | iffRunning);
}

bool linuxCountedAutomatically(const SysfsInterfaceFacts &f, InterfaceKind kind) {
    switch (kind) {
    // A PPP link counts without a device link, which the kinds below must have.
    case InterfaceKind::PointToPoint:
        return true;
    case InterfaceKind::Ethernet:
    case InterfaceKind::WiFi:
    case InterfaceKind::MobileBroadband:
    case InterfaceKind::Other:
        return f.hasDevice;
    default:
        return false;
    }
}

// Keeps lines made of a hex id of at most 8 digits, a MAC address and an interface name: "0001A2B3
// aa:bb:cc:dd:ee:ff eth0" yields "eth0". A heading line fails the address test and is skipped.
std::vector<std::string> parsePppoeDevices(std::string_view text) {
    std::vector<std::string> devices;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            break; // a cut line may hold a cut name
        const std::vector<std::string_view> fields = words(text.substr(0, end));
        // Done before the checks, so that a skipped line is not read again. The words stay valid,
        // because only the start of the view moves.
        text.remove_prefix(end + 1);
        if (fields.size() != 3 || fields[0].empty() || fields[0].size() > 8 ||
            !isMacAddress(fields[1]) || fields[2].size() > maxNameBytes)
            continue;
        bool hexId = true;
        for (char c : fields[0])
            hexId = hexId && isHex(c);
        if (hexId)
            devices.emplace_back(fields[2]);
    }
    return devices;
}

namespace {

// Searches downwards from the interface a PPPoE session runs on for those that count automatically
// and clears their mark, because the PPP link already counts the same bytes. For a session on
// bridge br0 with port eth0, br0 is not counted itself, so the search goes on to the interfaces
// whose master is br0 and clears eth0. Each branch ends at the first interface it clears.
void excludeCarrier(QVector<LinuxInterface> &interfaces, qsizetype index, int depth) {
    // The depth starts at 0, so at most five levels are visited; the limit also ends the recursion
    // if the links form a circle.
    if (depth > maxStackDepth)
        return;
    LinuxInterface &carrier = interfaces[index];
    if (carrier.counters.kind == InterfaceKind::PointToPoint)
        return;
    if (carrier.counters.countedAutomatically) {
        carrier.counters.countedAutomatically = false;
        return;
    }
    // A relay: what it sends goes out through the interfaces below it.
    const std::string name = carrier.rawName;
    const SysfsInterfaceFacts facts = carrier.facts;
    for (qsizetype i = 0; i < interfaces.size(); ++i) {
        const SysfsInterfaceFacts &lower = interfaces[i].facts;
        const bool port = lower.master == name;
        // A VLAN's iflink holds the ifindex of the interface it sits on: with iflink 2 the search
        // goes on to the interface with ifindex 2. The last condition leaves out an interface that
        // names itself.
        const bool belowVlan = carrier.counters.kind == InterfaceKind::Vlan && facts.hasIflink &&
                               lower.hasIfindex && lower.ifindex == facts.iflink &&
                               facts.iflink != facts.ifindex;
        if (i != index && (port || belowVlan))
            excludeCarrier(interfaces, i, depth + 1);
    }
}

} // namespace

void excludePppoeCarriers(QVector<LinuxInterface> &interfaces,
                          const std::vector<std::string> &pppoeDevices) {
    // A device name that matches no interface in the list changes nothing.
    for (const std::string &device : pppoeDevices)
        for (qsizetype i = 0; i < interfaces.size(); ++i)
            if (interfaces[i].rawName == device)
                excludeCarrier(interfaces, i, 0);
}
