// Test program for the Win32 part of the network snapshot. It is built with a
// MinGW cross compiler and run under Wine: the table reads and the selection
// of counted interfaces are driven by scripted rows, the live reads are
// compared with what the program itself opens (sockets, its own process) and
// with the raw interface table. Exit status 0 when every check holds.

#include "monitor/ip_helper_windows.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

namespace {

// A failed check does not end the run: it is counted here, the remaining checks still go on, and
// main() turns the count into the exit status.
int g_failures = 0;
// Only a borrowed pointer, so the text must outlive the checks that print it. Each section
// therefore sets its own group before its first check.
const char *g_group = "";

// A check that holds prints nothing. The text is built by the caller in either case, so it may
// contain only values that are valid to read even when the condition is false.
void check(bool condition, const std::string &what, int line) {
    if (condition)
        return;
    ++g_failures;
    std::printf("FAIL [%s] %s (line %d)\n", g_group, what.c_str(), line);
}
// A macro, so that __LINE__ gives the line of the failed check rather than one inside check().
#define CHECK(condition, what) check((condition), (what), __LINE__)

// Cuts each wide character to a char, which keeps only plain ASCII readable. It is meant for
// messages; comparisons are made on the wide strings.
std::string narrow(const std::wstring &text) {
    return std::string(text.begin(), text.end());
}

// ---- selection of counted interfaces -----------------------------------------

// The fields of an interface row that decide whether and how it counts.
struct InterfaceRow {
    // Must be unique within a case, because the results are matched to their rows by it.
    std::uint64_t luid;
    ULONG type;
    IF_OPER_STATUS status;
    bool filter;
    bool hardware;
    std::uint64_t in;
    std::uint64_t out;
};

MIB_IF_ROW2 makeRow(const InterfaceRow &given) {
    MIB_IF_ROW2 row;
    // Zeroed first, so the fields not set below have a known value and the alias keeps its
    // terminator: the array has one element more than the IF_MAX_STRING_SIZE characters that
    // wcsncpy may fill.
    std::memset(&row, 0, sizeof(row));
    row.InterfaceLuid.Value = given.luid;
    row.Type = given.type;
    row.OperStatus = given.status;
    row.InterfaceAndOperStatusFlags.FilterInterface = given.filter;
    row.InterfaceAndOperStatusFlags.HardwareInterface = given.hardware;
    row.InOctets = given.in;
    row.OutOctets = given.out;
    // Derived from the LUID, so the expected alias can be worked out from a result alone: LUID 13
    // must come back with "Connection 13".
    const std::wstring alias = L"Connection " + std::to_wstring(given.luid);
    std::wcsncpy(row.Alias, alias.c_str(), IF_MAX_STRING_SIZE);
    return row;
}

constexpr ULONG kEthernet = IF_TYPE_ETHERNET_CSMACD;   // 6
constexpr ULONG kWireless = IF_TYPE_IEEE80211;         // 71
constexpr ULONG kTunnel = IF_TYPE_TUNNEL;              // 131
constexpr ULONG kLoopback = IF_TYPE_SOFTWARE_LOOPBACK; // 24
constexpr ULONG kPpp = IF_TYPE_PPP;                    // 23
constexpr ULONG kWwan = iphelper::kIfTypeWwanPp;
constexpr ULONG kWwan2 = iphelper::kIfTypeWwanPp2;
// Names for the two flags in the positional rows below, where a plain false stands for the
// opposite.
constexpr bool kHardware = true;
constexpr bool kFilter = true;

void rowSelection() {
    g_group = "row selection";
    // The rule behind the expected values: a row is listed if it is no filter row and is either up
    // or hardware. A listed row is counted automatically if it is not the loopback and is
    // hardware, PPP or one of the two mobile-broadband types. Being counted does not depend on
    // being up, but only rows that are up add to the sums.
    struct Case {
        const char *name;
        std::vector<InterfaceRow> rows;
        std::uint64_t in; // sums over the rows that are up and counted automatically
        std::uint64_t out;
        std::vector<std::uint64_t> listed;  // LUIDs in table order
        std::vector<std::uint64_t> counted; // those counted automatically
    };
    // In the mixed table, 13 and 15 are up and counted, which gives 4000000000000 + 60 received
    // and 300 + 40 sent. Row 11 is counted but down and adds nothing, 14 is a filter row and is
    // not listed, 10 and 12 are listed only. The large value does not fit in 32 bits, so a
    // narrower sum would show. In the PPP case the parts 100, 200 and 400 give a different total
    // for each subset, so the received sum tells which type was missed.
    const std::vector<Case> cases = {
        {"empty table", {}, 0, 0, {}, {}},
        {"the loopback is listed, never counted",
         {{1, kLoopback, IfOperStatusUp, false, false, 500, 500}},
         0,
         0,
         {1},
         {}},
        {"a card in any state but up is listed and adds nothing",
         {{1, kEthernet, IfOperStatusDown, false, kHardware, 10, 1},
          {2, kEthernet, IfOperStatusTesting, false, kHardware, 20, 2},
          {3, kEthernet, IfOperStatusUnknown, false, kHardware, 30, 3},
          {4, kEthernet, IfOperStatusDormant, false, kHardware, 40, 4},
          {5, kEthernet, IfOperStatusNotPresent, false, kHardware, 50, 5},
          {6, kEthernet, IfOperStatusLowerLayerDown, false, kHardware, 60, 6}},
         0,
         0,
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6}},
        {"virtual rows that are not up are not listed",
         {{1, kEthernet, IfOperStatusDown, false, false, 10, 1},
          {2, kTunnel, IfOperStatusNotPresent, false, false, 20, 2}},
         0,
         0,
         {},
         {}},
        {"filter rows do not repeat their adapter's traffic",
         {{1, kEthernet, IfOperStatusUp, false, kHardware, 1000, 100},
          {2, kEthernet, IfOperStatusUp, kFilter, kHardware, 1000, 100},
          {3, kEthernet, IfOperStatusUp, kFilter, false, 1000, 100}},
         1000,
         100,
         {1},
         {1}},
        {"VPN adapter and tunnel relay what the card carries",
         {{1, kWireless, IfOperStatusUp, false, kHardware, 9000, 800},
          {2, kEthernet, IfOperStatusUp, false, false, 7000, 600},
          {3, kTunnel, IfOperStatusUp, false, false, 5, 9}},
         9000,
         800,
         {1, 2, 3},
         {1}},
        {"PPP and mobile-broadband links count without the hardware flag",
         {{1, kPpp, IfOperStatusUp, false, false, 100, 10},
          {2, kWwan, IfOperStatusUp, false, false, 200, 20},
          {3, kWwan2, IfOperStatusUp, false, false, 400, 40}},
         700,
         70,
         {1, 2, 3},
         {1, 2, 3}},
        {"mixed table: loopback, down, filter, tunnel, two adapters",
         {{10, kLoopback, IfOperStatusUp, false, false, 111, 111},
          {11, kWireless, IfOperStatusDown, false, kHardware, 7, 7},
          {12, kTunnel, IfOperStatusUp, false, false, 3, 2},
          {13, kEthernet, IfOperStatusUp, false, kHardware, 4000000000000ull, 300},
          {14, kEthernet, IfOperStatusUp, kFilter, kHardware, 4000000000000ull, 300},
          {15, kWireless, IfOperStatusUp, false, kHardware, 60, 40}},
         4000000000060ull,
         340,
         {10, 11, 12, 13, 15},
         {11, 13, 15}},
    };
    for (const Case &c : cases) {
        std::vector<MIB_IF_ROW2> table;
        for (const InterfaceRow &given : c.rows)
            table.push_back(makeRow(given));
        // For the empty case the size is 0 and data() may be null, so the selection must not touch
        // the pointer then.
        const iphelper::InterfaceReading r = iphelper::selectInterfaces(table.data(), table.size());
        const std::string name = c.name;
        // Expected for the empty table too: a table without rows is a valid reading with sums of
        // 0, not a failed one.
        CHECK(r.ok, name + ": marked as read");
        CHECK(r.inOctets == c.in, name + ": received sum " + std::to_string(r.inOctets));
        CHECK(r.outOctets == c.out, name + ": sent sum " + std::to_string(r.outOctets));
        std::vector<std::uint64_t> listed, counted;
        for (const iphelper::InterfaceCount &i : r.interfaces) {
            listed.push_back(i.luid);
            if (i.countedAutomatically)
                counted.push_back(i.luid);
        }
        // Vectors are compared, so the order of the table has to be kept as well as the set of
        // interfaces.
        CHECK(listed == c.listed, name + ": listed interfaces");
        CHECK(counted == c.counted, name + ": counted automatically");
        for (const iphelper::InterfaceCount &i : r.interfaces) {
            // Looks up the scripted row of this result. Each check below tests for end() first, so
            // an unknown LUID becomes a failed check and is not dereferenced.
            const auto given =
                std::find_if(c.rows.begin(), c.rows.end(),
                             [&](const InterfaceRow &s) { return s.luid == i.luid; });
            const std::string what = name + ": interface " + std::to_string(i.luid);
            CHECK(given != c.rows.end() && given->in == i.inOctets && given->out == i.outOctets,
                  what + " has its own counters");
            CHECK(given != c.rows.end() && i.up == (given->status == IfOperStatusUp) &&
                      i.type == given->type && i.hardware == given->hardware,
                  what + " keeps its state, type and hardware flag");
            CHECK(i.alias == L"Connection " + std::to_wstring(i.luid), what + " keeps its alias");
        }
    }
}

// ---- the size query and read of the socket tables ------------------------------

// What a scripted table source answers, and what it saw.
struct TableScript {
    // With 0 here the query answers NO_ERROR instead of ERROR_INSUFFICIENT_BUFFER, so the caller
    // has nothing to read.
    DWORD reportedSize = 0;           // size answered to the query
    DWORD readResult = NO_ERROR;      // result of the read
    // Independent of the size and of the words, so a script can claim more entries than the buffer
    // holds.
    DWORD claimedEntries = 0;         // dwNumEntries written by the read
    std::vector<std::uint32_t> words; // row contents, written after the count
    // Counts the size query and the read alike, so one full table read makes 2.
    int calls = 0;
    ULONG family = AF_INET;
    // Starts true and is only ever set to false, so one wrong call among several stays visible.
    bool argumentsRight = true; // the family, unsorted, the right table class
    bool bufferZeroFilled = true;
    DWORD sizeAtRead = 0;
};
// Global because the sources are plain functions passed by pointer, with no argument that could
// carry a script. Each case resets it before reading.
TableScript g_script;

// One body for both protocols; it is a template because the table classes of TCP and UDP are
// different enum types. It records what it sees and leaves the judging to tableReads().
template <typename TableClass>
DWORD scriptedSource(PVOID buffer, PDWORD size, BOOL sorted, ULONG family, TableClass tableClass,
                     TableClass expectedClass) {
    ++g_script.calls;
    if (sorted != FALSE || family != g_script.family || tableClass != expectedClass)
        g_script.argumentsRight = false;
    // A null buffer marks the size query, the first of the two calls.
    if (buffer == nullptr) {
        *size = g_script.reportedSize;
        return g_script.reportedSize ? ERROR_INSUFFICIENT_BUFFER : NO_ERROR;
    }
    g_script.sizeAtRead = *size;
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    // Has to look before anything is written below. It goes through *size bytes, so the caller
    // must pass the true size of its buffer.
    g_script.bufferZeroFilled =
        std::all_of(bytes, bytes + *size, [](unsigned char b) { return b == 0; });
    // A failing read leaves the buffer as it was, with neither count nor rows in it.
    if (g_script.readResult != NO_ERROR)
        return g_script.readResult;
    auto *words = static_cast<DWORD *>(buffer);
    // Whole DWORDs only: a buffer of 2 bytes has room for none, so not even the entry count is
    // written and nothing goes past its end.
    const std::size_t room = *size / sizeof(DWORD);
    if (room == 0)
        return NO_ERROR;
    words[0] = g_script.claimedEntries;
    // Stops at the end of the buffer, however many words are scripted. For two TCP rows the size
    // is 4 + 2 * 24 = 52 bytes, or 13 DWORDs: the count and 12 words, although the case scripts 50
    // rows.
    for (std::size_t i = 0; i < g_script.words.size() && i + 1 < room; ++i)
        words[i + 1] = g_script.words[i];
    return NO_ERROR;
}

// Has the parameters of the system's table function, so it can be passed in its place; the last
// one is ignored.
DWORD WINAPI scriptedTcp(PVOID buffer, PDWORD size, BOOL sorted, ULONG family, TCP_TABLE_CLASS c,
                         ULONG) {
    return scriptedSource(buffer, size, sorted, family, c, TCP_TABLE_OWNER_PID_ALL);
}
DWORD WINAPI scriptedUdp(PVOID buffer, PDWORD size, BOOL sorted, ULONG family, UDP_TABLE_CLASS c,
                         ULONG) {
    return scriptedSource(buffer, size, sorted, family, c, UDP_TABLE_OWNER_PID);
}

using Words = std::vector<std::uint32_t>;

// Flattens the rows in the field order of the TCP sample, so that a whole table can be compared
// with the expected words at once.
Words readScriptedTcp() {
    Words out;
    for (const iphelper::TcpRow &r : iphelper::readTcpTable(&scriptedTcp))
        out.insert(out.end(),
                   {r.state, r.localAddress, r.localPort, r.remoteAddress, r.remotePort, r.pid});
    return out;
}

Words readScriptedUdp() {
    Words out;
    for (const iphelper::UdpRow &r : iphelper::readUdpTable(&scriptedUdp))
        out.insert(out.end(), {r.localAddress, r.localPort, r.pid});
    return out;
}

// An IPv6 address as the four DWORDs it occupies in a row.
void appendAddress(Words &out, const iphelper::Ipv6Bytes &address) {
    DWORD words[4];
    // Copies the bytes unchanged, since the address is a byte array and not DWORDs. On a
    // little-endian machine the last word of ::1 therefore reads 0x01000000, as in the samples.
    std::memcpy(words, address.data(), sizeof words);
    out.insert(out.end(), words, words + 4);
}

// The IPv6 rows in the system's order; the scope ids are not kept, so the
// scripted rows carry 0 there.
Words readScriptedTcp6() {
    Words out;
    for (const iphelper::TcpRow &r : iphelper::readTcp6Table(&scriptedTcp)) {
        appendAddress(out, r.localAddress6);
        out.insert(out.end(), {0u, r.localPort});
        appendAddress(out, r.remoteAddress6);
        out.insert(out.end(), {0u, r.remotePort, r.state, r.pid});
        // The IPv4 address fields must stay 0 in an IPv6 row. The extra word makes the result
        // longer than the expected one, so the comparison in tableReads() fails.
        if (!r.ipv6 || r.localAddress != 0 || r.remoteAddress != 0)
            out.push_back(0xBAD); // marks the row as not an IPv6 one
    }
    return out;
}

Words readScriptedUdp6() {
    Words out;
    for (const iphelper::UdpRow &r : iphelper::readUdp6Table(&scriptedUdp)) {
        appendAddress(out, r.localAddress6);
        out.insert(out.end(), {0u, r.localPort, r.pid});
        if (!r.ipv6 || r.localAddress != 0)
            out.push_back(0xBAD);
    }
    return out;
}

// One protocol's table as the scripted source writes it: the entry count,
// then rows of DWORDs in the order of the system's row structure, which is
// also the order of the fields of our row.
struct Protocol {
    const char *name;
    std::size_t header;   // offset of the first row
    std::size_t rowBytes; // size of the system's row
    Words sample;         // one row; ports carry stray upper bits
    // Indexes into the sample of the words that hold a port; only these are cut to 16 bits in the
    // expected rows.
    std::vector<std::size_t> portWords;
    Words (*read)(); // all rows read, flattened
    ULONG family;
};

// Negative, because 0 is a real number of rows: it stands for a size that covers the entry count
// and nothing more.
constexpr int kNoSize = -1;       // the query answers 0 bytes
constexpr int kPartOfHeader = -2; // the query answers less than the entry count

void tableReads() {
    // The samples give each port junk above its low 16 bits: 0xABCD5000 must be read as 0x5000.
    // The other words have to come back unchanged.
    const std::vector<Protocol> protocols = {
        {"TCP",
         offsetof(MIB_TCPTABLE_OWNER_PID, table),
         sizeof(MIB_TCPROW_OWNER_PID),
         {MIB_TCP_STATE_ESTAB, 0x0100007fu, 0xABCD5000u, 0x0200000au, 0x1234BB01u, 400},
         {2, 4},
         &readScriptedTcp,
         AF_INET},
        {"UDP",
         offsetof(MIB_UDPTABLE_OWNER_PID, table),
         sizeof(MIB_UDPROW_OWNER_PID),
         {0x0100007fu, 0xABCD3500u, 800},
         {1},
         &readScriptedUdp,
         AF_INET},
        // 2001:db8::1 port 0x5000 to 2001:db8::2 port 0xBB01 (stray upper bits).
        {"TCP6",
         offsetof(MIB_TCP6TABLE_OWNER_PID, table),
         sizeof(MIB_TCP6ROW_OWNER_PID),
         {0xb80d0120u, 0, 0, 0x01000000u, 0, 0xABCD5000u, 0xb80d0120u, 0, 0, 0x02000000u, 0,
          0x1234BB01u, MIB_TCP_STATE_ESTAB, 400},
         {5, 11},
         &readScriptedTcp6,
         AF_INET6},
        {"UDP6",
         offsetof(MIB_UDP6TABLE_OWNER_PID, table),
         sizeof(MIB_UDP6ROW_OWNER_PID),
         {0, 0, 0, 0x01000000u, 0, 0xABCD3500u, 800},
         {5},
         &readScriptedUdp6,
         AF_INET6},
    };
    struct Case {
        const char *name;
        int reportedRows; // size answered to the query, in rows, or kNoSize / kPartOfHeader
        DWORD readResult;
        DWORD claimedEntries;
        // 1 is the size query alone, 2 the query and one read. A retry after a failed read would
        // make it 3.
        int calls;
        // Rows expected back, which is less than claimedEntries when the read fails or the buffer
        // is too short for them all.
        DWORD rows;
    };
    const std::vector<Case> cases = {
        {"no size reported: no rows, no read", kNoSize, NO_ERROR, 0, 1, 0},
        {"table grew before the read: no rows, no retry", 2, ERROR_INSUFFICIENT_BUFFER, 2, 2, 0},
        {"read fails otherwise: no rows", 2, ERROR_INVALID_PARAMETER, 2, 2, 0},
        {"table without entries: no rows", 0, NO_ERROR, 0, 2, 0},
        {"rows in table order, ports cut to 16 bits", 3, NO_ERROR, 3, 2, 3},
        {"entry count beyond the buffer: only the rows inside", 2, NO_ERROR, 50, 2, 2},
        {"size smaller than the header: no rows", kPartOfHeader, NO_ERROR, 1, 2, 0},
    };
    for (const Protocol &protocol : protocols) {
        // A variable of its own, since g_group points into it for all the cases of this protocol.
        const std::string group = std::string(protocol.name) + " table read";
        g_group = group.c_str();
        // The scripted source writes plain DWORDs. With padding or another row size they would
        // land in the wrong fields, and the cases below would mean nothing.
        CHECK(protocol.rowBytes == protocol.sample.size() * sizeof(DWORD) &&
                  protocol.header == sizeof(DWORD),
              "rows are DWORDs right after the entry count");
        for (const Case &c : cases) {
            // Clears what the previous case recorded. It also puts the family back to AF_INET, so
            // the protocol's own has to be set after it.
            g_script = {};
            g_script.family = protocol.family;
            // kNoSize matches neither branch and keeps the 0 from the reset. Two bytes are less
            // than the 4 of the entry count. Otherwise three UDP rows, for example, give 4 + 3 *
            // 12 = 40 bytes.
            if (c.reportedRows == kPartOfHeader)
                g_script.reportedSize = 2;
            else if (c.reportedRows != kNoSize)
                g_script.reportedSize = DWORD(protocol.header + c.reportedRows * protocol.rowBytes);
            g_script.readResult = c.readResult;
            g_script.claimedEntries = c.claimedEntries;
            Words expected;
            // Scripts every claimed row, not just those that fit, so that a reader trusting the
            // count would have something to go wrong on.
            for (DWORD i = 0; i < c.claimedEntries; ++i) {
                Words row = protocol.sample;
                // Word 1 is the local address for TCP, the port for UDP and part of the local
                // address for the IPv6 tables. For UDP the second row gets port 0x3501 instead of
                // 0x3500, still within the 16 bits that are kept.
                row[1] += i; // tells the rows apart
                g_script.words.insert(g_script.words.end(), row.begin(), row.end());
                // Comes after the row was added to the script: the source delivers the stray upper
                // bits, and only the expected row has them cut off.
                for (std::size_t port : protocol.portWords)
                    row[port] &= 0xFFFFu;
                if (i < c.rows)
                    expected.insert(expected.end(), row.begin(), row.end());
            }
            const Words rows = protocol.read();
            const std::string name = c.name;
            CHECK(g_script.calls == c.calls, name + ": calls " + std::to_string(g_script.calls));
            CHECK(g_script.argumentsRight, name + ": its family, unsorted, owner-pid table class");
            // The size and the buffer are recorded by the read, so there is nothing to check when
            // only the query was made.
            if (c.calls > 1) {
                CHECK(g_script.sizeAtRead == g_script.reportedSize,
                      name + ": read with the reported size");
                CHECK(g_script.bufferZeroFilled, name + ": read into a zero-filled buffer");
            }
            CHECK(rows == expected, name + ": rows read (" + std::to_string(rows.size()) +
                                        " words) are the table's (" +
                                        std::to_string(expected.size()) + " words)");
        }
    }
}

// ---- the live interface table -------------------------------------------------

bool readRawTable(std::vector<InterfaceRow> &rows) {
    // Filled in by GetIfTable2, which allocates the table; the rows are copied out so that it can
    // be released before returning.
    PMIB_IF_TABLE2 table = nullptr;
    if (GetIfTable2(&table) != NO_ERROR || table == nullptr)
        return false;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IF_ROW2 &r = table->Table[i];
        rows.push_back({r.InterfaceLuid.Value, r.Type, r.OperStatus,
                        bool(r.InterfaceAndOperStatusFlags.FilterInterface),
                        bool(r.InterfaceAndOperStatusFlags.HardwareInterface), r.InOctets,
                        r.OutOctets});
    }
    FreeMibTable(table);
    return true;
}

void liveInterfaces() {
    g_group = "live interface table";
    std::vector<InterfaceRow> before;
    std::vector<InterfaceRow> after;
    // The reading under test is taken between two raw ones. This order is what allows the
    // comparison of running counters at the end.
    const bool readBefore = readRawTable(before);
    const iphelper::InterfaceReading reading = iphelper::readInterfaceTotals();
    const bool readAfter = readRawTable(after);
    CHECK(readBefore && readAfter, "the system's interface table is readable");
    CHECK(reading.ok, "reading is marked as read");

    const bool hasLoopback = std::any_of(before.begin(), before.end(), [](const InterfaceRow &r) {
        return r.type == kLoopback && r.status == IfOperStatusUp;
    });
    CHECK(hasLoopback, "the system lists an up loopback row, so leaving it out is exercised");

    // A set drops repeats, so its size equals the number of interfaces only if no LUID occurs
    // twice.
    std::set<std::uint64_t> listed;
    std::uint64_t in = 0;
    std::uint64_t out = 0;
    for (const iphelper::InterfaceCount &i : reading.interfaces) {
        listed.insert(i.luid);
        // Both conditions are needed: a card that is down can be counted automatically and still
        // must not add its octets.
        if (i.up && i.countedAutomatically) {
            in += i.inOctets;
            out += i.outOctets;
        }
    }
    CHECK(listed.size() == reading.interfaces.size(), "each interface is listed once");
    CHECK(in == reading.inOctets && out == reading.outOctets,
          "sums are the sums of the interfaces counted automatically");
    for (const InterfaceRow &raw : before) {
        const bool up = raw.status == IfOperStatusUp;
        // Works out the selection rule again from the raw row, without using the code under test,
        // for whatever interfaces this system has. A virtual row that is down is expected to be
        // missing, while a hardware row that is down is expected in the list.
        const bool expected = !raw.filter && (up || raw.hardware);
        const bool automatic =
            expected && raw.type != kLoopback &&
            (raw.hardware || raw.type == kPpp || raw.type == kWwan || raw.type == kWwan2);
        const std::string what = "interface " + std::to_string(raw.luid) + " (type " +
                                 std::to_string(raw.type) + ", status " +
                                 std::to_string(int(raw.status)) + ")";
        CHECK(listed.count(raw.luid) == (expected ? 1u : 0u),
              what + (expected ? " is listed" : " is left out"));
        const auto found =
            std::find_if(reading.interfaces.begin(), reading.interfaces.end(),
                         [&](const iphelper::InterfaceCount &i) { return i.luid == raw.luid; });
        // A row that was left out has no entry to look at; whether that was right is settled by
        // the check above.
        if (found != reading.interfaces.end())
            CHECK(found->countedAutomatically == automatic,
                  what + (automatic ? " is counted automatically" : " is not counted"));
    }
    // The counters run on between the readings, so each counted interface
    // must lie between its raw values before and after.
    for (const iphelper::InterfaceCount &i : reading.interfaces) {
        const auto find = [&](const std::vector<InterfaceRow> &rows) {
            return std::find_if(rows.begin(), rows.end(),
                                [&](const InterfaceRow &r) { return r.luid == i.luid; });
        };
        const auto b = find(before);
        const auto a = find(after);
        const std::string what = "counters of interface " + std::to_string(i.luid);
        CHECK(b != before.end() && a != after.end(), what + " match a raw row");
        // The failed check above does not stop the function, so the iterators are tested again
        // before use. The bounds are inclusive because an idle interface has the same values in
        // all three readings.
        if (b != before.end() && a != after.end())
            CHECK(b->in <= i.inOctets && i.inOctets <= a->in && b->out <= i.outOctets &&
                      i.outOctets <= a->out,
                  what + " are the row's own octet counters");
    }
}

// ---- sockets this program opens ----------------------------------------------

const std::uint32_t kLoopbackAddress = htonl(INADDR_LOOPBACK);

// A socket bound to 127.0.0.1 on a free port whose two bytes differ, so a
// port in the wrong byte order cannot pass for the right one.
SOCKET boundSocket(int type, std::uint16_t &port) {
    // The port in the address is 0, which asks the system for a free one. A port such as 0x5050
    // reads the same in both byte orders, so it is given back and another is tried, up to 20
    // times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        SOCKET s = socket(AF_INET, type, 0);
        if (s == INVALID_SOCKET)
            return s;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = kLoopbackAddress;
        int length = sizeof(address);
        if (bind(s, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
            (address.sin_port >> 8) != (address.sin_port & 0xFF)) {
            // Kept in network byte order, the form in which the table rows are compared. It is
            // written only on success; after a failure the caller's value is unchanged.
            port = address.sin_port;
            return s;
        }
        closesocket(s);
    }
    return INVALID_SOCKET;
}

// One read of each table. A table that changed between the size query and
// the read comes back empty by design, so a busy system gets a few tries at
// a non-empty read; the test's own sockets are always in the tables.
struct SocketTables {
    std::vector<iphelper::TcpRow> tcp;
    std::vector<iphelper::UdpRow> udp;
};

SocketTables readSocketTables() {
    SocketTables tables;
    // Each table has its own tries and stops at the first non-empty read. If all five come back
    // empty, the table stays empty and the checks that look for a socket fail.
    for (int attempt = 0; attempt < 5 && tables.tcp.empty(); ++attempt)
        tables.tcp = iphelper::readTcpTable();
    for (int attempt = 0; attempt < 5 && tables.udp.empty(); ++attempt)
        tables.udp = iphelper::readUdpTable();
    return tables;
}

bool hasTcp(const SocketTables &tables, std::uint32_t state, std::uint16_t localPort,
            std::uint32_t remoteAddress, std::uint16_t remotePort) {
    // All five fields must match in the same row, so a state from one connection and a port from
    // another cannot add up to a hit. The ports are in network byte order.
    return std::any_of(tables.tcp.begin(), tables.tcp.end(), [&](const iphelper::TcpRow &r) {
        return r.state == state && r.localAddress == kLoopbackAddress && r.localPort == localPort &&
               r.remoteAddress == remoteAddress && r.remotePort == remotePort;
    });
}

bool hasUdp(const SocketTables &tables, std::uint16_t localPort) {
    return std::any_of(tables.udp.begin(), tables.udp.end(), [&](const iphelper::UdpRow &r) {
        return r.localAddress == kLoopbackAddress && r.localPort == localPort;
    });
}

void liveSockets() {
    g_group = "live socket tables";
    WSADATA data;
    // Winsock has to be started before the first socket call; the WSACleanup() at the end balances
    // it.
    CHECK(WSAStartup(MAKEWORD(2, 2), &data) == 0, "Winsock starts");

    std::uint16_t listenPort = 0;
    std::uint16_t udpPort = 0;
    SOCKET listener = boundSocket(SOCK_STREAM, listenPort);
    SOCKET udp = boundSocket(SOCK_DGRAM, udpPort);
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    CHECK(listener != INVALID_SOCKET && udp != INVALID_SOCKET && client != INVALID_SOCKET,
          "test sockets open");
    CHECK(listen(listener, 4) == 0, "listener listens");
    // The connection completes in the listener's backlog; nobody accepts it.
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = kLoopbackAddress;
    target.sin_port = listenPort;
    CHECK(connect(client, reinterpret_cast<sockaddr *>(&target), sizeof(target)) == 0,
          "client connects");
    sockaddr_in local = {};
    int length = sizeof(local);
    // The client was never bound by hand. Its port is chosen during connect(), so it can only be
    // asked for afterwards.
    getsockname(client, reinterpret_cast<sockaddr *>(&local), &length);
    const std::uint16_t clientPort = local.sin_port;

    struct Case {
        const char *name;
        bool holds;
    };
    // Has to be read while the sockets are still open. All three cases look at this one pair of
    // tables.
    const SocketTables whileOpen = readSocketTables();
    // A listening socket has no peer, so address and port 0 are expected for its remote end.
    const Case open[] = {
        {"listener on 127.0.0.1 in the listen state",
         hasTcp(whileOpen, MIB_TCP_STATE_LISTEN, listenPort, 0, 0)},
        {"client connection established to the listener",
         hasTcp(whileOpen, MIB_TCP_STATE_ESTAB, clientPort, kLoopbackAddress, listenPort)},
        {"UDP socket on 127.0.0.1", hasUdp(whileOpen, udpPort)},
    };
    for (const Case &c : open)
        CHECK(c.holds, std::string(c.name) + " is listed with its port in network byte order");

    closesocket(client);
    closesocket(listener);
    closesocket(udp);
    WSACleanup();
}

// The IPv6 tables list the test's own sockets on ::1 with their ports in
// network byte order.
void liveSockets6() {
    g_group = "live IPv6 socket tables";
    WSADATA data;
    CHECK(WSAStartup(MAKEWORD(2, 2), &data) == 0, "Winsock starts");
    auto bound = [](int type, sockaddr_in6 &address) {
        SOCKET s = socket(AF_INET6, type, 0);
        // The zeroed port asks the system for a free one, and getsockname() below writes the
        // chosen port back for the caller.
        address = {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        int length = sizeof(address);
        // A socket that cannot be bound or asked for its address is closed here, so the caller has
        // one value to test for any failure and nothing to release.
        if (s != INVALID_SOCKET &&
            (bind(s, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
             getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0)) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
        return s;
    };
    sockaddr_in6 listenAddress, udpAddress;
    SOCKET listener = bound(SOCK_STREAM, listenAddress);
    SOCKET udp = bound(SOCK_DGRAM, udpAddress);
    SOCKET client = socket(AF_INET6, SOCK_STREAM, 0);
    CHECK(listener != INVALID_SOCKET && udp != INVALID_SOCKET && client != INVALID_SOCKET,
          "IPv6 test sockets open on ::1");
    CHECK(listen(listener, 4) == 0, "listener listens");
    CHECK(connect(client, reinterpret_cast<sockaddr *>(&listenAddress), sizeof(listenAddress)) == 0,
          "client connects");
    sockaddr_in6 clientAddress = {};
    int length = sizeof(clientAddress);
    getsockname(client, reinterpret_cast<sockaddr *>(&clientAddress), &length);

    // ::1 in memory order: fifteen zero bytes and a last byte of 1.
    iphelper::Ipv6Bytes loopback{};
    loopback[15] = 1;
    std::vector<iphelper::TcpRow> tcp;
    std::vector<iphelper::UdpRow> udp6;
    for (int attempt = 0; attempt < 5 && tcp.empty(); ++attempt)
        tcp = iphelper::readTcp6Table();
    for (int attempt = 0; attempt < 5 && udp6.empty(); ++attempt)
        udp6 = iphelper::readUdp6Table();
    // Wine leaves the owner of IPv6 sockets at 0, so the owner is not checked.
    auto hasTcp6 = [&](std::uint32_t state, std::uint16_t localPort, std::uint16_t remotePort) {
        // Compares the local address and both ports. The remote address is left out, as a listener
        // has none and the client is identified by its two ports.
        return std::any_of(tcp.begin(), tcp.end(), [&](const iphelper::TcpRow &r) {
            return r.ipv6 && r.state == state && r.localAddress6 == loopback &&
                   r.localPort == localPort && r.remotePort == remotePort;
        });
    };
    CHECK(hasTcp6(MIB_TCP_STATE_LISTEN, listenAddress.sin6_port, 0),
          "listener on [::1] is listed in the listen state");
    CHECK(hasTcp6(MIB_TCP_STATE_ESTAB, clientAddress.sin6_port, listenAddress.sin6_port),
          "client connection on [::1] is listed as established");
    CHECK(std::any_of(udp6.begin(), udp6.end(),
                      [&](const iphelper::UdpRow &r) {
                          return r.ipv6 && r.localAddress6 == loopback &&
                                 r.localPort == udpAddress.sin6_port;
                      }),
          "UDP socket on [::1] is listed");
    // The IPv4 tables hold none of them.
    const std::vector<iphelper::TcpRow> tcp4 = iphelper::readTcpTable();
    CHECK(std::none_of(tcp4.begin(), tcp4.end(),
                       [&](const iphelper::TcpRow &r) {
                           return r.ipv6 || r.localPort == listenAddress.sin6_port;
                       }),
          "IPv4 table without the IPv6 sockets");

    closesocket(client);
    closesocket(listener);
    closesocket(udp);
    WSACleanup();
}

// ---- process lookups -----------------------------------------------------------

bool endsWithNoCase(const std::wstring &text, const std::wstring &tail) {
    // Without this the iterator below would start before the beginning of a text shorter than the
    // tail. With ".exe" as tail, "A.EXE" is compared from its second character on.
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - tail.size(),
                      [](wchar_t a, wchar_t b) { return towlower(a) == towlower(b); });
}

// A pid that belonged to a child process which has exited and been released;
// 0 when that could not be arranged.
std::uint32_t pidOfExitedProcess() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The program starts itself, and main() leaves at once on this argument. The quotes keep a
    // path with spaces together as one argument.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --exit";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    // The command line is passed as a writable buffer, because CreateProcessW may modify it.
    if (!CreateProcessW(self, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &child))
        return 0;
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    // The handles have to be closed before the wait below: an open handle keeps the exited
    // process, and with it the pid, in the system.
    CloseHandle(child.hProcess);
    // The system may hold on to an exited process for a moment; wait until
    // its pid no longer opens.
    for (int wait = 0; wait < 100; ++wait) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, child.dwProcessId);
        if (process == nullptr)
            return child.dwProcessId;
        CloseHandle(process);
        Sleep(50);
    }
    return 0;
}

void processLookups() {
    g_group = "process lookups";
    const std::uint32_t self = GetCurrentProcessId();
    wchar_t module[MAX_PATH] = {};
    const DWORD moduleLength = GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring path = iphelper::queryProcessImagePath(self);
    // The lengths must agree as well as the text, and the comparison is case-sensitive, so the
    // path has to be exactly the one the system gives for this module.
    CHECK(moduleLength > 0 && path == std::wstring(module, moduleLength),
          "own image path '" + narrow(path) + "' is the module path '" + narrow(module) + "'");
    const std::wstring modulePath(module, moduleLength);
    // Takes what follows the last backslash. Without one, find_last_of gives npos, and npos + 1
    // wraps to 0, so the whole text is kept.
    const std::wstring moduleName = modulePath.substr(modulePath.find_last_of(L'\\') + 1);
    CHECK(endsWithNoCase(moduleName, L".exe"), "module file name '" + narrow(moduleName) + "'");
    const std::wstring name = iphelper::findProcessExeName(self);
    CHECK(name == moduleName, "own exe name '" + narrow(name) + "'");

    const std::uint32_t exited = pidOfExitedProcess();
    CHECK(exited != 0, "a child process ran, exited and was released");
    struct Case {
        const char *name;
        std::uint32_t pid;
    };
    const Case absent[] = {
        {"a pid far above any process", 0xFFFFFFF8u},
        {"the pid of a process that has exited", exited},
    };
    for (const Case &c : absent) {
        // 0 means that no exited process could be arranged, which has already been reported;
        // looking up pid 0 would test something else.
        if (c.pid == 0)
            continue;
        CHECK(iphelper::queryProcessImagePath(c.pid).empty(),
              std::string(c.name) + ": empty image path");
        CHECK(iphelper::findProcessExeName(c.pid).empty(),
              std::string(c.name) + ": empty exe name");
    }
}

} // namespace

int main(int argc, char **argv) {
    // Must come before the tests: a child started by pidOfExitedProcess() would otherwise run them
    // all and start a child of its own.
    if (argc > 1 && std::strcmp(argv[1], "--exit") == 0)
        return 0;
    rowSelection();
    tableReads();
    liveInterfaces();
    liveSockets();
    liveSockets6();
    processLookups();
    if (g_failures != 0) {
        std::printf("%d check(s) failed\n", g_failures);
        return 1;
    }
    std::printf("all checks passed\n");
    return 0;
}
