// Executable paths and names kept between censuses with the identity of
// their process: asked again exactly when the process may have changed, and
// an exec that kept every descriptor seen at the next complete owner read.

#include "fixtures.h"

#include "monitor/network_snapshot_linux.h"
#include "monitor/process_names_linux.h"

#include <QTest>

#include <cerrno>

namespace {

// One lookup: the identity the census gives, what the reader answers
// ("" with an errno: a failed read), and whether the reader must be asked.
struct Lookup {
    ProcessIdentity identity;
    QString answer;
    int error;
    bool asked;
    QString result;
};

} // namespace

Q_DECLARE_METATYPE(QList<Lookup>)

class ProcessNamesTest : public QObject {
    Q_OBJECT

private slots:
    void lookups_data() {
        QTest::addColumn<QList<Lookup>>("lookups");
        const ProcessIdentity a{11, 4};
        const ProcessIdentity moreFds{11, 5};
        const ProcessIdentity other{12, 4};
        const ProcessIdentity unknown{};
        const QString bin = QStringLiteral("/usr/bin/a");
        const QString sbin = QStringLiteral("/usr/sbin/b");
        QTest::newRow("same process: read once")
            << QList<Lookup>{{a, bin, 0, true, bin}, {a, sbin, 0, false, bin}};
        QTest::newRow("descriptors changed: read again")
            << QList<Lookup>{{a, bin, 0, true, bin}, {moreFds, sbin, 0, true, sbin}};
        QTest::newRow("another process with the pid: read again")
            << QList<Lookup>{{a, bin, 0, true, bin}, {other, sbin, 0, true, sbin}};
        QTest::newRow("identity unknown: read every time")
            << QList<Lookup>{{unknown, bin, 0, true, bin}, {unknown, sbin, 0, true, sbin}};
        QTest::newRow("process gone while read: read again")
            << QList<Lookup>{{a, {}, ENOENT, true, {}}, {a, bin, 0, true, bin}};
        QTest::newRow("refused: not asked again for the same process") << QList<Lookup>{
            {a, {}, EACCES, true, {}}, {a, bin, 0, false, {}}, {other, bin, 0, true, bin}};
    }
    void lookups() {
        QFETCH(QList<Lookup>, lookups);
        ProcessNameCache cache;
        for (const Lookup &lookup : lookups) {
            bool asked = false;
            const QString got = cache.path(42, lookup.identity, [&](QString &text) {
                asked = true;
                text = lookup.answer;
                errno = lookup.error;
                return lookup.error == 0;
            });
            QCOMPARE(asked, lookup.asked);
            QCOMPARE(got, lookup.result);
        }
    }

    // The census's names on a generated tree, against a source that keeps
    // nothing. An exec that keeps every descriptor looks like the same
    // process until the next complete read of the owners.
    void namesAfterAnExec_data() {
        QTest::addColumn<bool>("descriptorsChange");
        QTest::newRow("exec closing a descriptor") << true;
        QTest::newRow("exec keeping every descriptor") << false;
    }
    void namesAfterAnExec() {
        QFETCH(bool, descriptorsChange);
        FakeSystem fake;
        fake.addProcess(10, "shell", "/usr/bin/shell");
        fake.addTcpOwned(10, 8010);
        fake.addFdLink(10, 8, "pipe:[5]");
        fake.writeSocketTables();
        const auto remembering = fake.linuxSource(LinuxSnapshotSource::OwnerWalk::Remembered);
        auto now = SocketOwnerCache::Clock::time_point{} + std::chrono::hours(1);
        remembering->owners().clock = [&now] { return now; };
        remembering->readTcpTable();
        QCOMPARE(remembering->queryProcessImagePath(10), QStringLiteral("/usr/bin/shell"));

        fake.addProcess(10, "server", "/usr/bin/server");
        if (descriptorsChange)
            fake.removeFd(10, 8);
        now += std::chrono::seconds(1);
        remembering->readTcpTable();
        const auto fresh = fake.linuxSource(LinuxSnapshotSource::OwnerWalk::Fresh);
        QCOMPARE(fresh->queryProcessImagePath(10), QStringLiteral("/usr/bin/server"));
        QCOMPARE(remembering->queryProcessImagePath(10), descriptorsChange
                                                             ? QStringLiteral("/usr/bin/server")
                                                             : QStringLiteral("/usr/bin/shell"));

        now += SocketOwnerCache::fullReadInterval;
        remembering->readTcpTable();
        QCOMPARE(remembering->queryProcessImagePath(10), QStringLiteral("/usr/bin/server"));
        QCOMPARE(remembering->findProcessExeName(10), QStringLiteral("server"));
    }
};

QTEST_GUILESS_MAIN(ProcessNamesTest)
#include "test_process_names.moc"
