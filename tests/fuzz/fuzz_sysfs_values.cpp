// Any bytes as the content of a sysfs value file (type, flags, operstate,
// statistics/rx_bytes and tx_bytes), and as proc/net/sockstat and sockstat6.
// The number parsers are checked against std::from_chars.

#include "fuzz_check.h"
#include "monitor/procfs_parsers_linux.h"

#include <charconv>
#include <cstdint>

namespace {

std::string_view withoutNewline(std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

// The whole of `digits` as a number in `base`; false on anything else.
bool reference(std::string_view digits, int base, quint64 &value) {
    if (digits.empty())
        return false;
    unsigned long long result = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), result, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    value = result;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string_view body = withoutNewline(text);

    quint64 decimal = 0, expected = 0;
    const bool decimalOk = parseSysfsDecimal(text, decimal);
    const bool decimalRef = reference(body, 10, expected);
    FUZZ_CHECK(decimalOk == decimalRef);
    FUZZ_CHECK(!decimalOk || decimal == expected);

    std::string_view hexDigits = body;
    if (hexDigits.size() > 2 && hexDigits[0] == '0' && (hexDigits[1] == 'x' || hexDigits[1] == 'X'))
        hexDigits.remove_prefix(2);
    quint64 hex = 0;
    const bool hexOk = parseSysfsHex(text, hex);
    const bool hexRef = reference(hexDigits, 16, expected);
    // Values are printed without leading zeros, so more than 16 digits may be
    // refused even when they would fit.
    FUZZ_CHECK(!hexOk || (hexRef && hex == expected));
    FUZZ_CHECK(hexOk || !hexRef || hexDigits.size() > 16);

    const std::string_view word = sysfsWord(text);
    FUZZ_CHECK(viewWithin(word, text));
    FUZZ_CHECK(word == body);

    // Counts are taken from the first line of each protocol: lines after the
    // text change nothing, and a text they are missing from gives none.
    SocketCounts counts;
    const bool countsOk = parseSockstat(text, text, counts);
    FUZZ_CHECK(counts.available == countsOk);
    FUZZ_CHECK(countsOk || counts == SocketCounts{});
    const std::string more = std::string(text) + "\nTCP: inuse 1 orphan 1 tw 1 alloc 1\n"
                                                 "UDP: inuse 1\nTCP6: inuse 1\nUDP6: inuse 1\n";
    SocketCounts again;
    const bool againOk = parseSockstat(more, more, again);
    FUZZ_CHECK(!countsOk || (againOk && again == counts));
    return 0;
}
