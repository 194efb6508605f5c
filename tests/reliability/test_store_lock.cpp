// Locks that a killed run leaves beside the settings store never stall a save.

#include "app/sonderi_window.h"
#include "app/store_lock.h"
#include "census_records.h"
#include "child_process.h"
#include "fixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

namespace {

QByteArray ownerRecord(qint64 pid) {
    return QByteArray::number(pid) + "\nkelvo-network-monitor\n" +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

class StoreLockTest : public QObject {
    Q_OBJECT

private slots:
    // What is found at the lock path, whether another descriptor holds an
    // flock on it, and whether it is taken away.
    void release_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("removed");
        QTest::newRow("no lock") << false << QByteArray() << false << false;
        QTest::newRow("empty, nobody holds it") << true << QByteArray() << false << true;
        QTest::newRow("only a pid, nobody holds it")
            << true << QByteArray("4242\n") << false << true;
        QTest::newRow("garbage, nobody holds it")
            << true << QByteArray("\x01\x02zz") << false << true;
        QTest::newRow("empty, held") << true << QByteArray() << true << false;
        QTest::newRow("names a live owner") << true << ownerRecord(getpid()) << false << false;
        QTest::newRow("names a dead owner") << true << ownerRecord(deadPid()) << false << false;
    }
    void release() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(bool, held);
        QFETCH(bool, removed);
        TempSettings settings;
        const QString path = settings.dir() + QStringLiteral("/store.conf.lock");
        if (exists)
            writeFile(path, content);
        int holder = -1;
        if (held) {
            holder = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            QVERIFY(holder >= 0);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        QCOMPARE(releaseAbandonedLock(path), removed);
        QCOMPARE(QFile::exists(path), exists && !removed);
        if (holder >= 0)
            ::close(holder);
    }

    // A save right after a killed run: whatever locks that run left, the save
    // goes through at once instead of waiting for them to age. QLockFile
    // guards the removal of a stale lock with "<lock>.rmlock", and that one's
    // removal with "<lock>.rmlock.rmlock", so a run killed while removing
    // leaves a chain. Each element is a file's content; a null one is absent.
    void saveAfterKilledRun_data() {
        QTest::addColumn<QByteArrayList>("chain");
        const QByteArray empty("");
        const QByteArray dead = ownerRecord(deadPid());
        QTest::newRow("empty lock") << QByteArrayList{empty};
        QTest::newRow("half-written lock") << QByteArrayList{"31337\nkelvo"};
        QTest::newRow("lock of a dead owner") << QByteArrayList{dead};
        QTest::newRow("dead owner, empty removal lock") << QByteArrayList{dead, empty};
        QTest::newRow("dead owner, dead remover, empty second removal lock")
            << QByteArrayList{dead, dead, empty};
        QTest::newRow("removal lock left without a lock") << QByteArrayList{QByteArray(), empty};
    }
    void saveAfterKilledRun() {
        QFETCH(QByteArrayList, chain);
        TestEnvironment env;
        SonderiWindow w(env.system.source());
        w.refreshTimer->stop();
        w.saveSettings();
        QString lock = env.settings.storePath() + QStringLiteral(".lock");
        QStringList made;
        for (const QByteArray &content : chain) {
            if (!content.isNull())
                writeFile(lock, content);
            made << lock;
            lock += QStringLiteral(".rmlock");
        }

        w.todayBytes = 123456;
        QElapsedTimer timer;
        timer.start();
        w.saveSettings();
        QVERIFY2(timer.elapsed() < 5000,
                 qPrintable(QStringLiteral("save took %1 ms").arg(timer.elapsed())));
        QSettings s(env.settings.storePath(), QSettings::IniFormat);
        QCOMPARE(s.value("todayBytes").toULongLong(), 123456ULL);
        for (const QString &path : std::as_const(made))
            QVERIFY2(!QFile::exists(path), qPrintable(path));
    }

    // A store lock that does not come free, whatever the reason, holds up a
    // save for a bounded time only: the save is skipped, the user is told
    // once, and the next save after the lock is free goes through.
    void saveWhileTheLockStaysTaken_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("a folder as the lock") << "folder";
        QTest::newRow("a link as the lock") << "link";
        QTest::newRow("a lock a live process holds") << "held";
    }
    void saveWhileTheLockStaysTaken() {
        QFETCH(QString, obstacle);
        TempSettings settings;
        FakeSystem fake;
        SonderiWindow w;
        w.refreshTimer->stop();
        w.todayBytes = 1000;
        w.saveSettings();
        QVERIFY(w.storeSaveProblem.isEmpty());
        const QString lock = settings.storePath() + QStringLiteral(".lock");
        std::unique_ptr<QLockFile> holder;
        if (obstacle == "folder")
            QVERIFY(QDir().mkpath(lock + QStringLiteral("/inside")));
        if (obstacle == "link")
            QVERIFY(QFile::link(settings.dir() + QStringLiteral("/elsewhere"), lock));
        if (obstacle == "held") {
            holder = std::make_unique<QLockFile>(lock);
            QVERIFY(holder->tryLock(0));
        }

        for (quint64 bytes : {2000, 3000}) {
            w.todayBytes = bytes;
            QElapsedTimer timer;
            timer.start();
            w.saveSettings();
            QVERIFY2(timer.elapsed() < 2000,
                     qPrintable(QStringLiteral("save took %1 ms").arg(timer.elapsed())));
        }
        QVERIFY(!w.storeSaveProblem.isEmpty());
        QCOMPARE(w.statusLabel->text(), w.storeSaveProblem);
        QVERIFY(w.toastFrame->isVisibleTo(&w));
        QCOMPARE(QSettings(settings.storePath(), QSettings::IniFormat).value("todayBytes"),
                 QVariant(QStringLiteral("1000")));

        holder.reset();
        if (obstacle == "folder")
            QVERIFY(QDir(lock).removeRecursively());
        if (obstacle == "link")
            QVERIFY(QFile::remove(lock));
        w.saveSettings();
        QVERIFY(w.storeSaveProblem.isEmpty());
        QCOMPARE(QSettings(settings.storePath(), QSettings::IniFormat).value("todayBytes"),
                 QVariant(QStringLiteral("3000")));
    }

    // A change the user makes while saves cannot reach the store says so
    // each time, after the change's own message; a later save that goes
    // through says so too.
    void changesNotSavedSaySo_data() {
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("profile") << QStringList{"profile"};
        QTest::newRow("clear all rules") << QStringList{"clear"};
        QTest::newRow("rule action") << QStringList{"rule"};
        QTest::newRow("Control Center, Start paused ticked") << QStringList{"start paused"};
        QTest::newRow("a second change") << QStringList{"rule", "profile"};
        QTest::newRow("a dashboard check box") << QStringList{"check box"};
    }
    void changesNotSavedSaySo() {
        QFETCH(QStringList, changes);
        TempSettings settings;
        FakeSystem fake;
        SonderiWindow w;
        w.refreshTimer->stop();
        w.rules[QStringLiteral("alpha")].blocked = true;
        w.apps = {censusRecord(QStringLiteral("alpha"), 10)};
        w.refreshDashboard();
        w.saveSettings();
        QVERIFY(w.storeSaveProblem.isEmpty());
        const QString lock = settings.storePath() + QStringLiteral(".lock");
        QVERIFY(QDir().mkpath(lock + QStringLiteral("/inside")));

        for (const QString &change : changes) {
            if (change == "profile")
                w.applyProfile(QStringLiteral("Gaming"));
            else if (change == "clear")
                w.clearAllRules();
            else if (change == "start paused") {
                // Pauses now too, which says so on the status line.
                w.startPausedCheck->setChecked(true);
                w.applyControlCenter();
                QVERIFY(w.paused);
            } else if (change == "rule")
                w.applyRuleAction(QStringLiteral("alpha"), QStringLiteral("dl"));
            else
                w.appTable->item(1, 6)->setCheckState(Qt::Unchecked);
            // Whatever rebuild follows the change leaves the message on show.
            QCoreApplication::processEvents();
            QVERIFY(!w.storeSaveProblem.isEmpty());
            QCOMPARE(w.statusLabel->text(), w.storeSaveProblem);
            QCOMPARE(w.toastLabel->text(), w.storeSaveProblem);
        }

        QVERIFY(QDir(lock).removeRecursively());
        w.applyProfile(QStringLiteral("Work"));
        QVERIFY(w.storeSaveProblem.isEmpty());
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Settings are saved again"));
    }
};

QTEST_MAIN(StoreLockTest)
#include "test_store_lock.moc"
