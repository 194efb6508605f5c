// Any bytes as proc/<pid>/comm and as the target of proc/<pid>/exe.

#include "app/display_text.h"
#include "app/lossless_names.h"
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

    // Nothing is lost: the name gives back exactly the bytes it was made of,
    // and it is stored as text exactly when those bytes are UTF-8.
    const QByteArray bytes(text.data(), qsizetype(deleted ? size - 10 : size));
    FUZZ_CHECK(nameBytes(exe) == bytes);
    FUZZ_CHECK(holdsUndecodedBytes(exe) == !QUtf8StringView(bytes).isValidUtf8());
    FUZZ_CHECK(nameFromStored(storedName(exe)) == exe);
    // What the window shows of it is one line.
    FUZZ_CHECK(!displayText(exe).contains(QLatin1Char('\n')));
    return 0;
}
