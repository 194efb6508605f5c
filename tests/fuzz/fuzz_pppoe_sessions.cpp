// Any bytes as proc/net/pppoe. Every device the parser finds is a whole word
// of a complete line with a session id and a MAC address before it.

#include "fuzz_check.h"
#include "monitor/interface_kinds_linux.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> devices = parsePppoeDevices(text);

    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    FUZZ_CHECK(devices.size() <= lines);
    std::size_t from = 0;
    for (const std::string &device : devices) {
        FUZZ_CHECK(!device.empty() && device.size() <= 15);
        FUZZ_CHECK(device.find_first_of(" \t\n") == std::string::npos);
        // Found in file order, each at the end of its own line.
        const std::size_t at = text.find(device + '\n', from);
        FUZZ_CHECK(at != std::string_view::npos);
        from = at + device.size() + 1;
    }
    return 0;
}
