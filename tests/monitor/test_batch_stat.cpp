// Stats in batches through io_uring must give what one stat per file gives,
// on more files than one batch holds, with missing files and links among them.

#include "monitor/batch_stat_linux.h"
#include "monitor/fs_io_linux.h"

#include <QTemporaryDir>
#include <QTest>

#include <linux/io_uring.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace {

// Whether this process may set up an io_uring at all (the kernel, its
// io_uring_disabled setting and any seccomp filter decide).
bool ioUringAllowed() {
    io_uring_params params{};
    const long fd = ::syscall(__NR_io_uring_setup, 4, &params);
    if (fd < 0)
        return false;
    ::close(int(fd));
    return true;
}

} // namespace

class BatchStatTest : public QObject {
    Q_OBJECT

private slots:
    void sameAsOneByOne() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string root = dir.path().toStdString();
        // More files than one batch: the second batch reuses the ring. Every
        // seventh is missing, every eleventh a link to file 0; sizes differ.
        const std::size_t files = BatchStat::batchSize * 2 + 37;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < files; ++i) {
            const std::string name = "f" + std::to_string(i);
            paths.push_back(name);
            if (i % 7 == 3)
                continue;
            if (i % 11 == 5) {
                QCOMPARE(::symlink("f0", (root + '/' + name).c_str()), 0);
                continue;
            }
            std::ofstream(root + '/' + name) << std::string(i, 'x');
        }
        paths.push_back("missing/f1"); // below a folder that is not there

        const UniqueFd folder = openDirAt(AT_FDCWD, root.c_str());
        QVERIFY(folder.valid());
        BatchStat batched(BatchStat::Mode::Batched);
        BatchStat plain(BatchStat::Mode::OneByOne);
        std::vector<FileStat> fromBatches, fromPlain;
        batched.stat(folder.get(), paths, fromBatches);
        plain.stat(folder.get(), paths, fromPlain);
        QVERIFY(!plain.batched());
        QCOMPARE(batched.batched(), ioUringAllowed());

        QCOMPARE(fromBatches.size(), paths.size());
        QCOMPARE(fromPlain.size(), paths.size());
        struct stat first {};
        QCOMPARE(::fstatat(folder.get(), "f0", &first, 0), 0);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const FileStat &b = fromBatches[i];
            const FileStat &p = fromPlain[i];
            const QByteArray at = QByteArray::fromStdString(paths[i]);
            QVERIFY2(b.ok == p.ok && b.error == p.error && b.inode == p.inode && b.size == p.size,
                     at.constData());
            if (i == files) {
                QVERIFY(!b.ok);
                QCOMPARE(b.error, ENOENT);
            } else if (i % 7 == 3) {
                QVERIFY2(!b.ok && b.error == ENOENT, at.constData());
            } else if (i % 11 == 5) {
                QVERIFY2(b.ok && b.inode == first.st_ino && b.size == 0, at.constData());
            } else {
                QVERIFY2(b.ok && b.size == qint64(i), at.constData());
            }
        }

        // Nothing to stat is no call and no result.
        batched.stat(folder.get(), {}, fromBatches);
        QVERIFY(fromBatches.empty());
    }

    // The live case it is for: this process's own fd folder reports its
    // descriptors as its size (Linux 6.2 on), through either way.
    void countsOwnDescriptors() {
        const UniqueFd proc = openDirAt(AT_FDCWD, "/proc");
        QVERIFY(proc.valid());
        const std::vector<std::string> paths{std::to_string(::getpid()) + "/fd"};
        for (BatchStat::Mode mode : {BatchStat::Mode::Batched, BatchStat::Mode::OneByOne}) {
            BatchStat stat(mode);
            std::vector<FileStat> out;
            stat.stat(proc.get(), paths, out); // sets up its ring, a descriptor too
            struct stat before {};
            QCOMPARE(::fstatat(proc.get(), paths[0].c_str(), &before, 0), 0);
            if (before.st_size == 0)
                QSKIP("this kernel's proc does not count descriptors in the fd folder's size");
            const UniqueFd extra(::dup(0));
            QVERIFY(extra.valid());
            stat.stat(proc.get(), paths, out);
            QVERIFY(out[0].ok);
            QCOMPARE(out[0].inode, quint64(before.st_ino));
            QCOMPARE(out[0].size, qint64(before.st_size) + 1);
        }
    }
};

QTEST_GUILESS_MAIN(BatchStatTest)
#include "test_batch_stat.moc"
