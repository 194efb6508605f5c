// Any bytes as proc/<pid>/comm and as the target of proc/<pid>/exe.

#include "fuzz_check.h"
#include "monitor/procfs_parsers_linux.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    // Decoding never makes more UTF-16 code units than there were bytes.
    const QString comm = parseCommText(text);
    FUZZ_CHECK(size_t(comm.size()) <= size);
    FUZZ_CHECK(!comm.endsWith(QLatin1Char('\n')) || (size >= 2 && text[size - 2] == '\n'));

    // " (deleted)", which the kernel appends once the file is gone, is dropped.
    const QString exe = parseExeLinkText(text);
    const bool deleted = size >= 10 && text.substr(size - 10) == " (deleted)";
    FUZZ_CHECK(size_t(exe.size()) <= size - (deleted ? 10 : 0));
    return 0;
}
