// The one-instance guard under hostile conditions: whatever an earlier run,
// a renamed machine or another local user left where the guard keeps its
// files, the next start gets through and then guards; a folder that others
// can reach is never used; idle connections cannot use up the descriptors.

#include "app/private_folder.h"
#include "app/single_instance.h"
#include "child_process.h"
#include "second_start.h"
#include "temp_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(SingleInstance::Role)

namespace {

QByteArray ownerRecord(qint64 pid, const QByteArray &host) {
    return QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
           host + '\n';
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

int modeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void setMode(const QString &path, int mode) {
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// Another user's id, for folders that must count as someone else's; only
// root can hand a folder to another user.
uid_t otherUser() {
    const passwd *nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).count()) - 2;
}

enum class Leftover {
    Nothing,
    EmptyLock,
    HalfWrittenLock,
    DeadOwner,
    DeadOwnerOnOtherHost,
    OwnPid,
    OtherLiveProgram,
    LockIsAFolder,
    LockIsALink,
    SocketIsAFolder,
    LiveInstance,
};

} // namespace

class InstanceGuardTest : public QObject {
    Q_OBJECT

    // Makes the server of `primary` fail as the local server does when it
    // finds no descriptor for a connection: every descriptor but one taken,
    // which the client end uses. The descriptors and the limit are given
    // back before it returns, however it returns.
    static void failServerForWantOfDescriptors(SingleInstance &primary) {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        std::vector<int> filler;
        const auto giveBack = qScopeGuard([&] {
            for (int fd : filler)
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &saved);
        });
        rlimit low = saved;
        low.rlim_cur = rlim_t(openDescriptors() + 64);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            filler.push_back(fd);
        ::close(filler.back());
        filler.pop_back();
        QLocalSocket client;
        client.connectToServer(primary.serverName());
        QTRY_VERIFY_WITH_TIMEOUT(!primary.isListening(), 2000);
    }

private slots:
    // What an earlier run may have left, and who gets the guard next. Only a
    // process holding the lock keeps a later start out: a lock that names a
    // dead process, a process on another host (a home folder shared over the
    // network, a renamed machine) or the very process id of the new start (a
    // run in another pid namespace) is no lock. Once through, the new start
    // guards: a start after it is answered by it.
    void leftoversOfEarlierRuns_data() {
        QTest::addColumn<Leftover>("leftover");
        QTest::addColumn<SingleInstance::Role>("role");
        const auto primary = SingleInstance::Role::Primary;
        QTest::newRow("nothing") << Leftover::Nothing << primary;
        QTest::newRow("empty lock") << Leftover::EmptyLock << primary;
        QTest::newRow("half-written lock") << Leftover::HalfWrittenLock << primary;
        QTest::newRow("lock of a dead owner") << Leftover::DeadOwner << primary;
        QTest::newRow("lock of a dead owner on another host")
            << Leftover::DeadOwnerOnOtherHost << primary;
        QTest::newRow("lock naming the new start's own pid") << Leftover::OwnPid << primary;
        QTest::newRow("lock naming another live program") << Leftover::OtherLiveProgram << primary;
        QTest::newRow("folder as the lock") << Leftover::LockIsAFolder << primary;
        QTest::newRow("link as the lock") << Leftover::LockIsALink << primary;
        QTest::newRow("folder as the socket") << Leftover::SocketIsAFolder << primary;
        QTest::newRow("lock held by a running instance")
            << Leftover::LiveInstance << SingleInstance::Role::NoAnswer;
    }
    void leftoversOfEarlierRuns() {
        QFETCH(Leftover, leftover);
        QFETCH(SingleInstance::Role, role);
        TempSettings settings;
        QTemporaryDir runtime, elsewhere;
        const SingleInstance paths(runtime.path());
        const QString lock = paths.lockFilePath();
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        const QString linkTarget = elsewhere.filePath(QStringLiteral("user-file"));
        std::unique_ptr<SingleInstance> running;
        switch (leftover) {
        case Leftover::Nothing:
            break;
        case Leftover::EmptyLock:
            writeFile(lock, "");
            break;
        case Leftover::HalfWrittenLock:
            writeFile(lock, "31337\nkelvo");
            break;
        case Leftover::DeadOwner:
            writeFile(lock, ownerRecord(deadPid(), host));
            break;
        case Leftover::DeadOwnerOnOtherHost:
            writeFile(lock, ownerRecord(deadPid(), "renamed-" + host));
            break;
        case Leftover::OwnPid:
            writeFile(lock, ownerRecord(QCoreApplication::applicationPid(), host));
            break;
        case Leftover::OtherLiveProgram:
            writeFile(lock, ownerRecord(1, host));
            break;
        case Leftover::LockIsAFolder:
            QVERIFY(QDir().mkpath(lock + QStringLiteral("/inside")));
            break;
        case Leftover::LockIsALink:
            writeFile(linkTarget, "the user's own file\n");
            QVERIFY(QFile::link(linkTarget, lock));
            break;
        case Leftover::SocketIsAFolder:
            QVERIFY(QDir().mkpath(paths.serverName() + QStringLiteral("/inside")));
            break;
        case Leftover::LiveInstance:
            running = std::make_unique<SingleInstance>(runtime.path());
            QCOMPARE(running->start(), SingleInstance::Role::Primary);
            break;
        }
        if (QTest::currentTestFailed())
            return;

        SingleInstance next(runtime.path());
        QElapsedTimer timer;
        timer.start();
        // The running instance's thread does not serve it meanwhile.
        QCOMPARE(next.start(300), role);
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        if (leftover == Leftover::LockIsALink) {
            QFile target(linkTarget);
            QVERIFY(target.open(QIODevice::ReadOnly));
            QCOMPARE(target.readAll(), QByteArray("the user's own file\n"));
        }
        if (role != SingleInstance::Role::Primary)
            return;
        QVERIFY(next.isGuarding());
        QVERIFY(next.isListening());
        SecondStart later(runtime.path(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(later.done, 4000);
        QCOMPARE(later.role.load(), SingleInstance::Role::Activated);
    }

    // A start that has just created the lock file has not taken its flock
    // yet. Another start at that moment must not remove the file (and so end
    // up with a lock of its own beside the first start's): both act on the
    // one file, and only one of them gets its flock.
    void aLockBeingCreatedIsNeverRemoved() {
        TempSettings settings;
        QTemporaryDir runtime;
        const QString lock = SingleInstance(runtime.path()).lockFilePath();
        const int creator = ::open(QFile::encodeName(lock).constData(),
                                   O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(creator >= 0);
        struct stat created {};
        QCOMPARE(::fstat(creator, &created), 0);

        SingleInstance racing(runtime.path());
        QCOMPARE(racing.start(300), SingleInstance::Role::Primary);
        struct stat now {};
        QCOMPARE(::stat(QFile::encodeName(lock).constData(), &now), 0);
        QCOMPARE(now.st_ino, created.st_ino);
        // The creator now comes to take its flock and finds it taken.
        QCOMPARE(::flock(creator, LOCK_EX | LOCK_NB), -1);
        ::close(creator);
    }

    // Which folder the guard uses. The session's runtime folder only when it
    // is a folder of this user's that nobody else can reach; otherwise a
    // folder of the program's own, made private, never a folder that someone
    // else owns or a link. Rows marked "(root)" hand a folder to another
    // user, which only root can do.
    void guardFolder_data() {
        QTest::addColumn<QString>("runtimeState");
        QTest::addColumn<QString>("firstOwnState");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("private runtime folder") << "private"
                                                << "missing"
                                                << "runtime";
        QTest::newRow("no runtime folder set") << "unset"
                                               << "missing"
                                               << "first";
        QTest::newRow("runtime folder missing") << "missing"
                                                << "missing"
                                                << "first";
        QTest::newRow("runtime folder readable by others") << "0755"
                                                           << "missing"
                                                           << "first";
        QTest::newRow("runtime folder shared like /tmp") << "1777"
                                                         << "missing"
                                                         << "first";
        QTest::newRow("runtime folder given as a relative path") << "relative"
                                                                 << "missing"
                                                                 << "first";
        QTest::newRow("runtime folder is a link to a private folder") << "link"
                                                                      << "missing"
                                                                      << "first";
        QTest::newRow("runtime folder of another user (root)") << "other"
                                                               << "missing"
                                                               << "first";
        QTest::newRow("own folder readable by others is tightened") << "unset"
                                                                    << "0755"
                                                                    << "first";
        QTest::newRow("own folder of another user (root)") << "unset"
                                                           << "other"
                                                           << "second";
        QTest::newRow("own folder is a link") << "unset"
                                              << "link"
                                              << "second";
        QTest::newRow("own folder is a file") << "unset"
                                              << "file"
                                              << "second";
    }
    void guardFolder() {
        QFETCH(QString, runtimeState);
        QFETCH(QString, firstOwnState);
        QFETCH(QString, chosen);
        if ((runtimeState == "other" || firstOwnState == "other") && ::geteuid() != 0)
            QSKIP("handing a folder to another user needs root");
        QTemporaryDir root;
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        const QString first = root.filePath(QStringLiteral("cache/kelvo"));
        const QString second = root.filePath(QStringLiteral("config/kelvo"));
        const QString privateElsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(privateElsewhere));
        setMode(privateElsewhere, 0700);

        // Sets up `path` as `state` says; returns the mode it should keep
        // when it is not chosen (-1: not checked).
        auto prepare = [&](const QString &path, const QString &state) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (state == "private" || state == "0755" || state == "1777" || state == "other" ||
                state == "relative") {
                QDir().mkpath(path);
                setMode(path, state == "0755" ? 0755 : state == "1777" ? 01777 : 0700);
            }
            if (state == "other")
                QCOMPARE(::chown(QFile::encodeName(path).constData(), otherUser(), gid_t(-1)), 0);
            if (state == "link")
                QVERIFY(QFile::link(privateElsewhere, path));
            if (state == "file")
                writeFile(path, "not a folder\n");
        };
        prepare(runtime, runtimeState);
        prepare(first, firstOwnState);
        const int runtimeModeBefore = modeOf(runtime);
        const int firstModeBefore = modeOf(first);
        QString runtimeArgument = runtime;
        if (runtimeState == "unset")
            runtimeArgument.clear();
        if (runtimeState == "relative")
            runtimeArgument = QDir(QDir::currentPath()).relativeFilePath(runtime);

        const QString got = chooseGuardFolder(runtimeArgument, {first, second});
        const QString expected = chosen == "runtime" ? runtime : chosen == "first" ? first : second;
        QCOMPARE(got, expected);
        QVERIFY(isPrivateFolder(got));
        QCOMPARE(modeOf(got) & 077, 0);
        // The runtime folder belongs to the session: never changed here.
        if (chosen != "runtime")
            QCOMPARE(modeOf(runtime), runtimeModeBefore);
        if (firstOwnState == "other" || firstOwnState == "link")
            QCOMPARE(modeOf(first), firstModeBefore);
        QCOMPARE(modeOf(privateElsewhere), 0700);
    }

    // With no private folder at all the program still starts, without the
    // guard, and creates nothing anywhere.
    void noPrivateFolderMeansNoGuard() {
        TempSettings settings;
        QTemporaryDir shared;
        setMode(shared.path(), 0777);
        SingleInstance instance(shared.path());
        QCOMPARE(instance.start(300), SingleInstance::Role::Primary);
        QVERIFY(!instance.isGuarding());
        QVERIFY(!instance.isListening());
        QVERIFY(
            QDir(shared.path())
                .isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // Another local user who can write to the folder that the runtime folder
    // names (here: one open to everybody) plants a socket under the
    // predictable name that answers every start with "activated", so that
    // the victim's starts would all end showing nothing. The program keeps
    // its guard in a private folder of its own instead, runs, and a later
    // start hands over to it; the planted socket is never asked.
    void aSharedRuntimeFolderIsNotUsed() {
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/kelvo-network-monitor");
        QVERIFY2(QFile::exists(program), qPrintable(program));
        QTemporaryDir root;
        const QString shared = root.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared));
        setMode(shared, 0777);
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("config"))));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           root.filePath(QStringLiteral("config")));
        const SingleInstance planted(shared);
        // The other user holds the lock of the planted guard.
        const int plantedLock = ::open(QFile::encodeName(planted.lockFilePath()).constData(),
                                       O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        QVERIFY(plantedLock >= 0);
        QCOMPARE(::flock(plantedLock, LOCK_EX | LOCK_NB), 0);
        QLocalServer impostor;
        QVERIFY(impostor.listen(planted.serverName()));
        int asked = 0;
        connect(&impostor, &QLocalServer::newConnection, &impostor, [&] {
            while (QLocalSocket *s = impostor.nextPendingConnection()) {
                ++asked;
                s->write("activated\n");
                s->flush();
            }
        });

        auto run = [&] {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p->setProcessEnvironment(env);
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(QProcess::nullDevice());
            p->start(program, {});
            return p;
        };
        const auto first = run();
        QVERIFY(first->waitForStarted());
        const QString own = root.filePath(QStringLiteral("cache/kelvo-network-monitor"));
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(own).entryList({"kelvo-*.socket"}, QDir::System).isEmpty(),
                                 10000);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(modeOf(own), 0700);
        const QString store =
            root.filePath(QStringLiteral("config/Kelvo/Kelvo Network Monitor.conf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(store), 20000);
        const auto second = run();
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(asked, 0);
        first->kill();
        first->waitForFinished(5000);
        ::close(plantedLock);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString());
    }

    // Connections that never finish a request are closed after a while, and
    // never more than a few are kept, so that they cannot use up the
    // process's descriptors; a real start still gets its answer meanwhile.
    void idleConnectionsAreCapped() {
        TempSettings settings;
        QTemporaryDir runtime;
        SingleInstance primary(runtime.path());
        QCOMPARE(primary.start(), SingleInstance::Role::Primary);
        primary.setServerLimits(8, 500, 1000);
        const int descriptorsBefore = openDescriptors();
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int i = 0; i < 200; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(primary.serverName());
            if (i % 2)
                idle.back()->write("act"); // a request never finished
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(primary.openConnections() > 0);
        QVERIFY2(primary.openConnections() <= 8,
                 qPrintable(QString::number(primary.openConnections())));
        // Our 200 client ends, plus the few the server keeps.
        QVERIFY2(openDescriptors() - descriptorsBefore <= 200 + 8 + 4,
                 qPrintable(QString::number(openDescriptors() - descriptorsBefore)));
        SecondStart second(runtime.path(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(second.done, 4000);
        QCOMPARE(second.role.load(), SingleInstance::Role::Activated);
        QTRY_COMPARE_WITH_TIMEOUT(primary.openConnections(), 0, 3000);
    }

    // When the server fails (here: it finds no descriptor for a connection
    // and stops, as the local server does), it listens again once it can,
    // and later starts are answered again.
    void listensAgainAfterRunningOutOfDescriptors() {
        TempSettings settings;
        QTemporaryDir runtime;
        SingleInstance primary(runtime.path());
        QCOMPARE(primary.start(), SingleInstance::Role::Primary);
        primary.setServerLimits(8, 2000, 100);
        QVERIFY(primary.isListening());

        failServerForWantOfDescriptors(primary);
        QTRY_VERIFY_WITH_TIMEOUT(primary.isListening(), 3000);
        SecondStart second(runtime.path(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(second.done, 4000);
        QCOMPARE(second.role.load(), SingleInstance::Role::Activated);
    }

    // Connections still open when the server fails and listens again go with
    // the old server; the guard forgets them, and the next connections are
    // served and capped as before.
    void connectionsOfAFailedServerAreForgotten() {
        TempSettings settings;
        QTemporaryDir runtime;
        SingleInstance primary(runtime.path());
        QCOMPARE(primary.start(), SingleInstance::Role::Primary);
        primary.setServerLimits(1, 60000, 100);
        QLocalSocket idle;
        idle.connectToServer(primary.serverName());
        QTRY_COMPARE(primary.openConnections(), 1);

        failServerForWantOfDescriptors(primary);
        QTRY_VERIFY_WITH_TIMEOUT(primary.isListening(), 3000);
        // The old server's connection went with it.
        QTRY_VERIFY_WITH_TIMEOUT(idle.state() == QLocalSocket::UnconnectedState, 2000);
        QCOMPARE(primary.openConnections(), 0);

        // Two more idle connections: the cap of one pushes out the oldest.
        QLocalSocket second, third;
        second.connectToServer(primary.serverName());
        third.connectToServer(primary.serverName());
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QLocalSocket::UnconnectedState, 2000);
        QCOMPARE(primary.openConnections(), 1);
    }
};

QTEST_GUILESS_MAIN(InstanceGuardTest)
#include "test_instance_guard.moc"
