#include "app/single_instance.h"
#include "app/sonderi_window.h"
#include "fixtures.h"
#include "second_start.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(SingleInstance::Role)

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QString program() const {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/kelvo-network-monitor");
    }

    // The monitor with its own settings store and runtime folder below
    // `root`, offscreen, its output discarded.
    std::unique_ptr<QProcess> startProgram(const QString &root) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program(), {});
        return process;
    }

    // The runtime folder of a program started by startProgram holds the lock
    // file and the socket once the guard is in place.
    static bool guardIsUp(const QString &root) {
        const QDir runtime(root + QStringLiteral("/runtime"));
        return !runtime.entryList({"kelvo-*.lock"}, QDir::Files).isEmpty() &&
               !runtime.entryList({"kelvo-*.socket"}, QDir::System).isEmpty();
    }

    // The store is first written by the first tick, once the window is built
    // and the event loop runs: from then on the instance answers at once.
    static QString storeOf(const QString &root) {
        return root + QStringLiteral("/config/Kelvo/Kelvo Network Monitor.conf");
    }

    static void stop(QProcess &process) {
        process.kill();
        process.waitForFinished(5000);
    }

    // A folder for the programs' settings and runtime files; the runtime
    // folder must be private to its user.
    static std::unique_ptr<QTemporaryDir> programRoot() {
        auto root = std::make_unique<QTemporaryDir>();
        QDir(root->path()).mkpath(QStringLiteral("config"));
        QDir(root->path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(root->path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return root;
    }

private slots:
    // A later start with the same store hands over to the running window.
    void secondStartActivatesTheRunningWindow() {
        TestEnvironment env;
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QCOMPARE(first.start(), SingleInstance::Role::Primary);
        SonderiWindow window(env.system.source());
        first.setActivationHandler([&window] { window.showMainWindow(); });
        QVERIFY(!window.isVisible());

        SecondStart second(folder.path(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(second.done, 6000);
        QCOMPARE(second.role.load(), SingleInstance::Role::Activated);
        QVERIFY(window.isVisible());
    }

    // Which role a second guard gets, depending on the store it belongs to
    // and on whether the first one is still there and answering; and how
    // often the first one is asked to come to the front. A busy first
    // instance still serves the request once it gets to it, but the second
    // start has stopped waiting by then and does not claim success.
    void rolesOfALaterStart_data() {
        QTest::addColumn<bool>("sameStore");
        QTest::addColumn<bool>("firstEnded");
        QTest::addColumn<bool>("firstAnswers");
        QTest::addColumn<SingleInstance::Role>("role");
        QTest::addColumn<int>("activations");
        QTest::addColumn<int>("lockAgeSeconds");
        QTest::newRow("same store, first answers")
            << true << false << true << SingleInstance::Role::Activated << 1 << 0;
        // A lock is stale only when its holder is gone, whatever its age.
        QTest::newRow("same store, first running for an hour")
            << true << false << true << SingleInstance::Role::Activated << 1 << 3600;
        QTest::newRow("same store, first busy")
            << true << false << false << SingleInstance::Role::NoAnswer << 1 << 0;
        QTest::newRow("same store after the first ended")
            << true << true << false << SingleInstance::Role::Primary << 0 << 0;
        QTest::newRow("another store")
            << false << false << true << SingleInstance::Role::Primary << 0 << 0;
    }
    void rolesOfALaterStart() {
        QFETCH(bool, sameStore);
        QFETCH(bool, firstEnded);
        QFETCH(bool, firstAnswers);
        QFETCH(SingleInstance::Role, role);
        QFETCH(int, activations);
        QFETCH(int, lockAgeSeconds);
        QTemporaryDir folder;
        auto firstSettings = std::make_unique<TempSettings>();
        auto first = std::make_unique<SingleInstance>(folder.path());
        QCOMPARE(first->start(), SingleInstance::Role::Primary);
        int asked = 0;
        first->setActivationHandler([&asked] { ++asked; });
        if (lockAgeSeconds) {
            QFile lock(first->lockFilePath());
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-lockAgeSeconds),
                                     QFileDevice::FileModificationTime));
        }
        if (firstEnded)
            first.reset();
        std::unique_ptr<TempSettings> otherSettings;
        if (!sameStore)
            otherSettings = std::make_unique<TempSettings>();

        SingleInstance::Role got;
        if (firstAnswers) {
            SecondStart second(folder.path(), 3000);
            QTRY_VERIFY_WITH_TIMEOUT(second.done, 4000);
            got = second.role.load();
        } else {
            // This thread does not serve the first guard meanwhile.
            SingleInstance second(folder.path());
            got = second.start(300);
        }
        QCOMPARE(got, role);
        QTest::qWait(100);
        QTRY_COMPARE(asked, activations);
    }

    // The real program, started twice on one store: the second start ends at
    // once with status 0, which it gives only once the running instance has
    // confirmed that it brought its window to the front; the first runs on.
    void secondProgramHandsOverAndExits() {
        QVERIFY2(QFile::exists(program()), qPrintable(program()));
        const auto root = programRoot();
        const auto first = startProgram(root->path());
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(guardIsUp(root->path()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(storeOf(root->path())), 20000);

        const auto second = startProgram(root->path());
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
    }

    // A lock left by a killed instance does not block the next start, which
    // then holds the guard itself.
    void staleLockDoesNotBlock() {
        const auto root = programRoot();
        const auto killed = startProgram(root->path());
        QVERIFY(killed->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(guardIsUp(root->path()), 10000);
        stop(*killed);
        // Killed without a chance to clean up: its files are still there.
        QVERIFY(guardIsUp(root->path()));

        QFile::remove(storeOf(root->path())); // it may not have ticked yet
        const auto next = startProgram(root->path());
        QVERIFY(next->waitForStarted());
        QVERIFY2(!next->waitForFinished(2000), "the next start ended instead of running");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(storeOf(root->path())), 20000);
        const auto later = startProgram(root->path());
        QVERIFY(later->waitForFinished(10000));
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(next->state(), QProcess::Running);
        stop(*next);
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
