/*
 * Turns IP Helper tables and process lookups into plain records. The four socket readers share one
 * template that sizes, reads and walks a table; they differ in address family, table class and the
 * lambda converting a row. Interface rows pass one test for being listed and a second for being
 * summed. A failure comes back as an empty result, or as a reading not marked `ok`, never as an
 * error code. Nothing is kept between calls.
 */
#include "monitor/ip_helper_windows.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <utility>

namespace iphelper {

namespace {

constexpr ULONG kLoopbackType = IF_TYPE_SOFTWARE_LOOPBACK; // 24
constexpr DWORD kMaxImagePath = MAX_PATH;                  // 260 wide characters

// Ports occupy the low 16 bits of the table's DWORD; the rest is not defined.
std::uint32_t portOf(DWORD field) {
    // The bytes stay in network order: on a little-endian machine port 80 is held as 0x5000, so a
    // field of 0xABCD5000 gives 0x5000, not 80.
    return field & 0xFFFFu;
}

// The size query, the one read into a zero-filled buffer of exactly that size
// and the walk over the rows, shared by both socket tables. `convert` turns
// one row of the system's table into ours. Never reads past the buffer,
// whatever the table's entry count claims.
template <typename Table, typename Source, typename TableClass, typename Convert>
auto readSocketRows(Source source, ULONG family, TableClass tableClass, Convert convert) {
    using Row = decltype(convert(std::declval<const Table &>().table[0]));
    std::vector<Row> rows;
    DWORD size = 0;
    // With no buffer this call is expected to fail, so its result is ignored; only the size it
    // writes matters, and a size still zero ends the read.
    source(nullptr, &size, FALSE, family, tableClass, 0);
    if (size == 0)
        return rows;
    std::vector<unsigned char> buffer(size, 0);
    if (source(buffer.data(), &size, FALSE, family, tableClass, 0) != NO_ERROR)
        return rows;
    constexpr std::size_t header = offsetof(Table, table);
    // Keeps the unsigned subtraction below from wrapping to a huge row count when the buffer is
    // shorter than the header.
    if (buffer.size() < header)
        return rows;
    const auto *table = reinterpret_cast<const Table *>(buffer.data());
    // Whole rows only: 100 bytes with a 4-byte header and 24-byte rows hold (100 - 4) / 24 = 4, so
    // a claimed count of 10 is cut to 4.
    const std::size_t fit = (buffer.size() - header) / sizeof(table->table[0]);
    const std::size_t count = std::min<std::size_t>(table->dwNumEntries, fit);
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(convert(table->table[i]));
    return rows;
}

Ipv6Bytes bytesOf(const UCHAR (&address)[16]) {
    Ipv6Bytes bytes;
    std::copy(address, address + 16, bytes.begin());
    return bytes;
}

} // namespace

bool isListedInterface(const MIB_IF_ROW2 &row) {
    // An unplugged network card therefore stays listed, while a software adapter disappears from
    // the list once it is down.
    return !row.InterfaceAndOperStatusFlags.FilterInterface &&
           (row.OperStatus == IfOperStatusUp || row.InterfaceAndOperStatusFlags.HardwareInterface);
}

bool isCountedAutomatically(const MIB_IF_ROW2 &row) {
    // Tested first, so that the hardware flag below cannot bring a filter or loopback row into the
    // sums.
    if (row.InterfaceAndOperStatusFlags.FilterInterface || row.Type == kLoopbackType)
        return false;
    return row.InterfaceAndOperStatusFlags.HardwareInterface || row.Type == IF_TYPE_PPP ||
           row.Type == kIfTypeWwanPp || row.Type == kIfTypeWwanPp2;
}

InterfaceReading selectInterfaces(const MIB_IF_ROW2 *rows, std::size_t count) {
    InterfaceReading reading;
    reading.ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        const MIB_IF_ROW2 &row = rows[i];
        if (!isListedInterface(row))
            continue;
        InterfaceCount listed;
        listed.luid = row.InterfaceLuid.Value;
        listed.inOctets = row.InOctets;
        listed.outOctets = row.OutOctets;
        // The bound is the array's full length, so an alias without a terminator is not read past
        // its end.
        listed.alias.assign(row.Alias, wcsnlen(row.Alias, IF_MAX_STRING_SIZE + 1));
        listed.type = row.Type;
        listed.hardware = row.InterfaceAndOperStatusFlags.HardwareInterface;
        listed.up = row.OperStatus == IfOperStatusUp;
        listed.countedAutomatically = isCountedAutomatically(row);
        // Narrower than the list: a card that goes down stays listed but leaves the sums, so the
        // totals can fall between two readings.
        if (listed.up && listed.countedAutomatically) {
            reading.inOctets += row.InOctets;
            reading.outOctets += row.OutOctets;
        }
        reading.interfaces.push_back(std::move(listed));
    }
    return reading;
}

InterfaceReading readInterfaceTotals() {
    PMIB_IF_TABLE2 table = nullptr;
    if (GetIfTable2(&table) != NO_ERROR || table == nullptr)
        return {};
    // The reading holds copies of the rows' values, which is why the system's table can be freed
    // before it is returned.
    InterfaceReading reading = selectInterfaces(table->Table, table->NumEntries);
    FreeMibTable(table);
    return reading;
}

std::vector<TcpRow> readTcpTable(ExtendedTcpTableSource source) {
    return readSocketRows<MIB_TCPTABLE_OWNER_PID>(
        source, AF_INET, TCP_TABLE_OWNER_PID_ALL, [](const MIB_TCPROW_OWNER_PID &row) {
            // Positional, so the values must follow the field order of TcpRow; `ipv6` and the
            // address arrays keep their defaults.
            return TcpRow{row.dwState,      row.dwLocalAddr,          portOf(row.dwLocalPort),
                          row.dwRemoteAddr, portOf(row.dwRemotePort), row.dwOwningPid};
        });
}

std::vector<UdpRow> readUdpTable(ExtendedUdpTableSource source) {
    return readSocketRows<MIB_UDPTABLE_OWNER_PID>(
        source, AF_INET, UDP_TABLE_OWNER_PID, [](const MIB_UDPROW_OWNER_PID &row) {
            return UdpRow{row.dwLocalAddr, portOf(row.dwLocalPort), row.dwOwningPid};
        });
}

std::vector<TcpRow> readTcp6Table(ExtendedTcpTableSource source) {
    return readSocketRows<MIB_TCP6TABLE_OWNER_PID>(
        source, AF_INET6, TCP_TABLE_OWNER_PID_ALL, [](const MIB_TCP6ROW_OWNER_PID &row) {
            TcpRow converted;
            converted.state = row.dwState;
            converted.localPort = portOf(row.dwLocalPort);
            converted.remotePort = portOf(row.dwRemotePort);
            converted.pid = row.dwOwningPid;
            // The IPv4 address fields stay zero in these rows, so this flag has to be checked
            // before an address is used.
            converted.ipv6 = true;
            converted.localAddress6 = bytesOf(row.ucLocalAddr);
            converted.remoteAddress6 = bytesOf(row.ucRemoteAddr);
            return converted;
        });
}

std::vector<UdpRow> readUdp6Table(ExtendedUdpTableSource source) {
    return readSocketRows<MIB_UDP6TABLE_OWNER_PID>(
        source, AF_INET6, UDP_TABLE_OWNER_PID, [](const MIB_UDP6ROW_OWNER_PID &row) {
            UdpRow converted;
            converted.localPort = portOf(row.dwLocalPort);
            converted.pid = row.dwOwningPid;
            converted.ipv6 = true;
            converted.localAddress6 = bytesOf(row.ucLocalAddr);
            return converted;
        });
}

std::wstring queryProcessImagePath(std::uint32_t pid) {
    // The limited right is enough for the path query and is granted for more processes than full
    // query access.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return {};
    wchar_t path[kMaxImagePath] = {};
    DWORD size = kMaxImagePath;
    // `size` goes in as the buffer's capacity and comes back as the path's length without the
    // terminator, which the returned string is built from.
    const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!found || size >= kMaxImagePath)
        return {};
    return std::wstring(path, size);
}

std::wstring findProcessExeName(std::uint32_t pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {};
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof(entry);
    std::wstring name;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            name.assign(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH));
            break;
        }
    }
    // Reached after a match as well as after a full walk, so the handle is closed either way;
    // without a match the name is still empty.
    CloseHandle(snapshot);
    return name;
}

} // namespace iphelper
