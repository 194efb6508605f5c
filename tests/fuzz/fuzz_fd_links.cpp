// Any bytes as the target of a proc/<pid>/fd link and as a proc entry name.

#include "fuzz_check.h"
#include "monitor/procfs_parsers_linux.h"

#include <QByteArray>

#include <charconv>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    quint64 inode = 0;
    if (parseSocketLink(text, inode)) {
        FUZZ_CHECK(text.size() > 9 && text.substr(0, 8) == "socket:[" && text.back() == ']');
        const std::string_view digits = text.substr(8, text.size() - 9);
        unsigned long long expected = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), expected);
        FUZZ_CHECK(error == std::errc() && end == digits.data() + digits.size());
        FUZZ_CHECK(inode == expected);
    }

    quint32 pid = 0;
    if (parsePidName(text, pid)) {
        // A process folder is named by the id in plain decimal, nothing else.
        FUZZ_CHECK(pid > 0);
        FUZZ_CHECK(QByteArray::number(pid) == QByteArray(text.data(), qsizetype(text.size())));
    }
    return 0;
}
