#pragma once

// The Win32 side of the network snapshot: IP Helper tables and process
// lookups, returned as plain records with no Qt types, so this part builds and
// runs on its own (the Wine test program uses it directly). The QString
// operations of network_snapshot.h are thin adapters over it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// The order matters: winsock2.h before windows.h, and ws2ipdef.h before
// iphlpapi.h, which then brings in MIB_IF_ROW2 and the extended socket tables.
// clang-format off
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <windows.h>
// clang-format on

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iphelper {

// Mobile-broadband interface types of the Windows SDK (GSM and CDMA), which
// the MinGW headers lack.
constexpr ULONG kIfTypeWwanPp = 243;
constexpr ULONG kIfTypeWwanPp2 = 244;

// One interface: its LUID (stable while the interface exists), its own octet
// counters and what decides whether it counts.
struct InterfaceCount {
    std::uint64_t luid = 0;
    std::uint64_t inOctets = 0;
    std::uint64_t outOctets = 0;
    std::wstring alias;     // the connection name the user sees ("Wi-Fi", "Ethernet 2")
    std::uint32_t type = 0; // IFTYPE
    bool hardware = false;
    bool up = false;
    bool countedAutomatically = false;
};

struct InterfaceReading {
    bool ok = false;             // the interface table could be read
    std::uint64_t inOctets = 0;  // sums over the listed interfaces that are up
    std::uint64_t outOctets = 0; // and counted automatically
    std::vector<InterfaceCount> interfaces;
};

using Ipv6Bytes = std::array<std::uint8_t, 16>;

// Addresses and ports in network byte order, as the tables hold them; ports
// in the low 16 bits. IPv6 rows (`ipv6` set) hold their addresses in the
// arrays.
struct TcpRow {
    std::uint32_t state = 0; // MIB_TCP_STATE, 1..12
    std::uint32_t localAddress = 0;
    std::uint32_t localPort = 0;
    std::uint32_t remoteAddress = 0;
    std::uint32_t remotePort = 0;
    std::uint32_t pid = 0;
    bool ipv6 = false;
    Ipv6Bytes localAddress6{};
    Ipv6Bytes remoteAddress6{};
};

struct UdpRow {
    std::uint32_t localAddress = 0;
    std::uint32_t localPort = 0;
    std::uint32_t pid = 0;
    bool ipv6 = false;
    Ipv6Bytes localAddress6{};
};

// Filter rows repeat the counters of the adapter they are bound to and are
// never listed; of the others, those that are up or backed by hardware are.
bool isListedInterface(const MIB_IF_ROW2 &row);

// Whether a row belongs to the set counted when the user has chosen none: a
// hardware interface, a PPP link or a mobile-broadband link. Virtual adapters
// (VPN, Hyper-V switches), tunnels and the loopback relay traffic that one of
// these carries as well.
bool isCountedAutomatically(const MIB_IF_ROW2 &row);

// The listed rows of an interface table with the automatically counted ones
// summed. The result is marked as read (`ok`) even when no row is listed.
InterfaceReading selectInterfaces(const MIB_IF_ROW2 *rows, std::size_t count);

// GetIfTable2 and the selection above; not `ok` when the table is unavailable.
InterfaceReading readInterfaceTotals();

// The signatures of GetExtendedTcpTable / GetExtendedUdpTable, so the table
// reads can be driven by a scripted source as well as by the system.
using ExtendedTcpTableSource = DWORD(WINAPI *)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);
using ExtendedUdpTableSource = DWORD(WINAPI *)(PVOID, PDWORD, BOOL, ULONG, UDP_TABLE_CLASS, ULONG);

// IPv4 sockets of every state with their owning process ids, in table order.
// One size query and one read; a table that changed size in between gives no
// rows for this call.
std::vector<TcpRow> readTcpTable(ExtendedTcpTableSource source = &GetExtendedTcpTable);
std::vector<UdpRow> readUdpTable(ExtendedUdpTableSource source = &GetExtendedUdpTable);
// The same for the IPv6 sockets (the AF_INET6 tables).
std::vector<TcpRow> readTcp6Table(ExtendedTcpTableSource source = &GetExtendedTcpTable);
std::vector<UdpRow> readUdp6Table(ExtendedUdpTableSource source = &GetExtendedUdpTable);

// Full Win32 path of the process's executable; empty when the process cannot
// be opened or its path does not fit MAX_PATH characters.
std::wstring queryProcessImagePath(std::uint32_t pid);

// Executable file name of the process from a fresh process snapshot; empty
// when the snapshot fails or holds no such process.
std::wstring findProcessExeName(std::uint32_t pid);

} // namespace iphelper
