#include "monitor/procfs_parsers_linux.h"

#include "monitor/network_snapshot.h"

#include "app/lossless_names.h"
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr quint64 maxU64 = ~quint64(0);

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits only, at least one, without overflow.
bool parseDecimal(std::string_view text, quint64 &value) {
    if (text.empty())
        return false;
    quint64 result = 0;
    for (char c : text) {
        if (!isDigit(c))
            return false;
        const quint64 digit = static_cast<quint64>(c - '0');
        if (result > (maxU64 - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

// Hex digits only, between 1 and 16 of them.
bool parseHex(std::string_view text, quint64 &value) {
    if (text.empty() || text.size() > 16)
        return false;
    quint64 result = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return false;
        result = (result << 4) | static_cast<quint64>(digit);
    }
    value = result;
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits off the next blank-separated field of `rest`; empty at the end.
std::string_view nextField(std::string_view &rest) {
    std::size_t start = 0;
    while (start < rest.size() && isBlank(rest[start]))
        ++start;
    std::size_t end = start;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    const std::string_view field = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return field;
}

// The port of an endpoint: four hex digits, which the kernel prints in host
// order.
bool parsePort(std::string_view digits, quint32 &port) {
    quint64 raw = 0;
    if (digits.size() != 4 || !parseHex(digits, raw))
        return false;
    port = qToBigEndian(static_cast<quint16>(raw));
    return true;
}

// One endpoint: "0100007F:1F90" (IPv4, eight hex digits of address) or
// "0000000000000000FFFF00000100007F:1F90" (IPv6, thirty-two). The kernel
// prints the address as the 32-bit words it holds in memory, which are
// already in network order, so each word goes back into memory unchanged.
bool parseEndpoint(std::string_view field, bool ipv6, quint32 &address, Ipv6Bytes &address6,
                   quint32 &port) {
    const std::size_t digits = ipv6 ? 32 : 8;
    if (field.size() != digits + 5 || field[digits] != ':' ||
        !parsePort(field.substr(digits + 1), port))
        return false;
    quint32 words[4] = {};
    for (std::size_t i = 0; i < digits / 8; ++i) {
        quint64 word = 0;
        if (!parseHex(field.substr(i * 8, 8), word))
            return false;
        words[i] = static_cast<quint32>(word);
    }
    if (ipv6)
        std::memcpy(address6.data(), words, sizeof words);
    else
        address = words[0];
    return true;
}

std::string_view withoutNewline(std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

// Names are bytes; two that are not UTF-8 must stay two names.
QString decodeName(std::string_view text) {
    return nameFromBytes(text);
}

} // namespace

bool parseSocketLine(std::string_view line, ProcSocketLine &out) {
    line = withoutNewline(line);
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
    std::string_view fields[10];
    for (std::string_view &field : fields) {
        field = nextField(line);
        if (field.empty())
            return false;
    }
    const std::string_view slot = fields[0];
    quint64 ignored = 0;
    if (slot.size() < 2 || slot.back() != ':' ||
        !parseDecimal(slot.substr(0, slot.size() - 1), ignored))
        return false;
    ProcSocketLine row;
    quint64 state = 0;
    // The width of the first address tells the table's family.
    row.ipv6 = fields[1].size() == 37;
    if (!parseEndpoint(fields[1], row.ipv6, row.localAddress, row.localAddress6, row.localPort) ||
        !parseEndpoint(fields[2], row.ipv6, row.remoteAddress, row.remoteAddress6,
                       row.remotePort) ||
        fields[3].size() != 2 || !parseHex(fields[3], state) || !parseDecimal(fields[9], row.inode))
        return false;
    row.kernelState = static_cast<quint32>(state);
    out = row;
    return true;
}

QVector<ProcSocketLine> parseSocketTable(std::string_view text) {
    QVector<ProcSocketLine> rows;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // The kernel ends every row with a newline; text after the last one
        // is a row cut short, whose last field may have lost digits.
        if (end == std::string_view::npos)
            break;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ProcSocketLine row;
        if (parseSocketLine(line, row))
            rows.append(row);
    }
    dropRepeatedSockets(rows);
    return rows;
}

void dropRepeatedSockets(QVector<ProcSocketLine> &lines) {
    std::vector<quint64> inodes;
    inodes.reserve(static_cast<std::size_t>(lines.size()));
    for (const ProcSocketLine &line : lines)
        if (line.inode != 0)
            inodes.push_back(line.inode);
    std::sort(inodes.begin(), inodes.end());
    if (std::adjacent_find(inodes.begin(), inodes.end()) == inodes.end())
        return; // the usual case
    std::unordered_set<quint64> seen;
    QVector<ProcSocketLine> kept;
    kept.reserve(lines.size());
    for (const ProcSocketLine &line : lines)
        if (line.inode == 0 || seen.insert(line.inode).second)
            kept.append(line);
    lines = std::move(kept);
}

quint32 tcpStateFromKernel(quint32 kernelState) {
    // Indexed by the kernel's numbering (include/net/tcp_states.h).
    static const quint32 table[] = {
        0,              // 0: not a state
        TcpEstablished, // 1 TCP_ESTABLISHED
        TcpSynSent,     // 2 TCP_SYN_SENT
        TcpSynReceived, // 3 TCP_SYN_RECV
        TcpFinWait1,    // 4 TCP_FIN_WAIT1
        TcpFinWait2,    // 5 TCP_FIN_WAIT2
        TcpTimeWait,    // 6 TCP_TIME_WAIT
        TcpClosed,      // 7 TCP_CLOSE
        TcpCloseWait,   // 8 TCP_CLOSE_WAIT
        TcpLastAck,     // 9 TCP_LAST_ACK
        TcpListen,      // 10 TCP_LISTEN
        TcpClosing,     // 11 TCP_CLOSING
        TcpSynReceived, // 12 TCP_NEW_SYN_RECV: a request not yet accepted
    };
    return kernelState < sizeof table / sizeof table[0] ? table[kernelState] : 0;
}

bool parseSocketLink(std::string_view link, quint64 &inode) {
    constexpr std::string_view prefix = "socket:[";
    if (link.size() <= prefix.size() + 1 || link.substr(0, prefix.size()) != prefix ||
        link.back() != ']')
        return false;
    return parseDecimal(link.substr(prefix.size(), link.size() - prefix.size() - 1), inode);
}

bool parsePidName(std::string_view name, quint32 &pid) {
    quint64 value = 0;
    if (name.empty() || name[0] == '0' || !parseDecimal(name, value) || value > 0xFFFFFFFFu)
        return false;
    pid = static_cast<quint32>(value);
    return true;
}

QString parseCommText(std::string_view text) {
    return decodeName(withoutNewline(text));
}

QString parseExeLinkText(std::string_view text) {
    constexpr std::string_view deleted = " (deleted)";
    if (text.size() >= deleted.size() && text.substr(text.size() - deleted.size()) == deleted)
        text.remove_suffix(deleted.size());
    return decodeName(text);
}

bool parseSysfsDecimal(std::string_view text, quint64 &value) {
    return parseDecimal(withoutNewline(text), value);
}

bool parseSysfsHex(std::string_view text, quint64 &value) {
    text = withoutNewline(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    return parseHex(text, value);
}

std::string_view sysfsWord(std::string_view text) {
    return withoutNewline(text);
}

namespace {

// The value after the word `field` on the first line that starts with
// `protocol` followed by ':'.
bool sockstatValue(std::string_view text, std::string_view protocol, std::string_view field,
                   quint64 &value) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.size() <= protocol.size() || line.substr(0, protocol.size()) != protocol ||
            line[protocol.size()] != ':')
            continue;
        line.remove_prefix(protocol.size() + 1);
        // Words in pairs: name, value.
        while (!line.empty()) {
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
            const std::size_t nameEnd = std::min(line.find(' '), line.size());
            const std::string_view name = line.substr(0, nameEnd);
            line.remove_prefix(nameEnd);
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
            const std::size_t valueEnd = std::min(line.find(' '), line.size());
            const std::string_view number = line.substr(0, valueEnd);
            line.remove_prefix(valueEnd);
            if (name == field)
                return parseDecimal(number, value);
        }
        return false;
    }
    return false;
}

} // namespace

bool parseSockstat(std::string_view sockstat, std::string_view sockstat6, SocketCounts &out) {
    SocketCounts counts;
    counts.available = sockstatValue(sockstat, "TCP", "inuse", counts.tcpInUse) &&
                       sockstatValue(sockstat, "TCP", "orphan", counts.tcpOrphan) &&
                       sockstatValue(sockstat, "TCP", "tw", counts.tcpTimeWait) &&
                       sockstatValue(sockstat, "TCP", "alloc", counts.tcpAllocated) &&
                       sockstatValue(sockstat, "UDP", "inuse", counts.udpInUse) &&
                       sockstatValue(sockstat6, "TCP6", "inuse", counts.tcp6InUse) &&
                       sockstatValue(sockstat6, "UDP6", "inuse", counts.udp6InUse);
    out = counts.available ? counts : SocketCounts{};
    return counts.available;
}
