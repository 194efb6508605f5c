// Runs a fuzz target over saved inputs, outside libFuzzer: every file of the
// folders named on the command line, in name order. A fault in the target
// ends the program (abort, or a sanitizer report in an instrumented tree).

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));
// Called after the last input, so that what the target set up is released and
// a leak check at exit sees only real leaks. libFuzzer itself never calls it.
extern "C" void kelvoFuzzCleanup() __attribute__((weak));

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString dir = QFile::decodeName(argv[i]);
        // A target may have no kept crashes yet; its seeds must exist.
        if (!QFileInfo(dir).isDir())
            continue;
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &info : files) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(info.filePath()));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            std::fprintf(stderr, "input %s (%lld bytes)\n", qPrintable(info.fileName()),
                         static_cast<long long>(bytes.size()));
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   size_t(bytes.size()));
            ++replayed;
        }
    }
    if (kelvoFuzzCleanup)
        kelvoFuzzCleanup();
    std::printf("replayed %d inputs\n", replayed);
    if (replayed == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    return 0;
}
