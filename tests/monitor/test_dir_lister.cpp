// The folder lister the descriptor walk runs on, over this process's own fd
// folder in proc: every entry of a folder that takes one batch or many, and
// the folder's own inode from its "." entry, which only the first batch
// holds.

#include "monitor/fs_io_linux.h"

#include <QTest>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Descriptors of /dev/null held open for the length of a test.
struct OpenDescriptors {
    std::vector<int> fds;
    explicit OpenDescriptors(int count) {
        for (int i = 0; i < count; ++i)
            fds.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    ~OpenDescriptors() {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    OpenDescriptors(const OpenDescriptors &) = delete;
    OpenDescriptors &operator=(const OpenDescriptors &) = delete;
};

quint64 inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? quint64(st.st_ino) : 0;
}

} // namespace

class DirListerTest : public QObject {
    Q_OBJECT

private slots:
    void listsEveryEntry_data() {
        QTest::addColumn<int>("bufferBytes");
        // 300 descriptors take about 9 KiB of entries: many batches of the
        // small buffers, one of the default.
        QTest::newRow("a few entries a batch") << 128;
        QTest::newRow("small batches") << 512;
        QTest::newRow("one batch") << 32 * 1024;
    }

    void listsEveryEntry() {
        QFETCH(int, bufferBytes);

        OpenDescriptors open(300);
        std::set<std::string> expected;
        for (int fd : open.fds) {
            QVERIFY(fd >= 0);
            expected.insert(std::to_string(fd));
        }

        const UniqueFd dir = openDirAt(AT_FDCWD, "/proc/self/fd");
        QVERIFY(dir.valid());
        DirLister lister(static_cast<std::size_t>(bufferBytes));
        std::multiset<std::string> listed;
        QVERIFY(lister.list(dir.get(), [&](std::string_view name, unsigned char) {
            listed.emplace(name);
            return true;
        }));
        for (const std::string &name : expected)
            QVERIFY2(listed.count(name) == 1, name.c_str());
        QVERIFY(listed.count(".") == 0 && listed.count("..") == 0);
        QCOMPARE(lister.folderInode(), inodeOf(dir.get()));
    }
};

QTEST_GUILESS_MAIN(DirListerTest)
#include "test_dir_lister.moc"
