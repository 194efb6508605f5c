// Any bytes as proc/net/pppoe. Every device the parser finds is the last word
// of a complete line, in file order, and a name the kernel could give.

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
    // Found in file order, each the last word of a complete line of its own.
    std::size_t from = 0;
    for (const std::string &device : devices) {
        FUZZ_CHECK(!device.empty() && device.size() <= 15);
        FUZZ_CHECK(device.find_first_of(" \t\n") == std::string::npos);
        bool found = false;
        while (!found) {
            const std::size_t end = text.find('\n', from);
            FUZZ_CHECK(end != std::string_view::npos);
            std::string_view line = text.substr(from, end - from);
            from = end + 1;
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
                line.remove_suffix(1);
            found = line.size() > device.size() &&
                    line.substr(line.size() - device.size()) == device &&
                    (line[line.size() - device.size() - 1] == ' ' ||
                     line[line.size() - device.size() - 1] == '\t');
        }
    }
    return 0;
}
