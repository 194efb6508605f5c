// The signals that ask the program to end reach it through its event loop:
// first the small handler object on its own, then the real program, which
// must end as from its Exit command (status 0, its store saved) instead of
// being killed with the signal.

#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

class TerminationSignalsTest : public QObject {
    Q_OBJECT

    static void signalRows() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (kill, logout)") << int(SIGTERM);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
        QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
    }

private slots:
    // The handler only notes the signal; the call comes from the event loop.
    void signalArrivesThroughTheEventLoop_data() { signalRows(); }
    void signalArrivesThroughTheEventLoop() {
        QFETCH(int, signal);
        QList<int> received;
        TerminationSignals handlers([&received](int s) { received.append(s); });
        QVERIFY(handlers.installed());
        QCOMPARE(::raise(signal), 0); // delivered before raise returns
        QVERIFY(received.isEmpty());
        QTRY_COMPARE(received, QList<int>{signal});
    }

    // What was installed before comes back when the object goes.
    void previousHandlerRestored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before {};
        QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
        {
            TerminationSignals handlers([](int) {});
            struct sigaction during {};
            ::sigaction(SIGHUP, nullptr, &during);
            QVERIFY(during.sa_handler != SIG_IGN);
        }
        struct sigaction after {};
        ::sigaction(SIGHUP, &before, &after);
        QVERIFY(after.sa_handler == SIG_IGN);
    }

    // The real program, offscreen with its own store: once it has saved, a
    // signal ends it normally, through the Exit path.
    void programSavesAndQuits_data() { signalRows(); }
    void programSavesAndQuits() {
        QFETCH(int, signal);
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/kelvo-network-monitor");
        QVERIFY2(QFile::exists(program), qPrintable(program));
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("config"));
        QDir(root.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString store =
            root.path() + QStringLiteral("/config/Kelvo/Kelvo Network Monitor.conf");

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        // The store exists once the window runs its event loop.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(store), 20000);
        QFile::remove(store);

        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // The last save on the way out wrote the whole store again.
        QSettings saved(store, QSettings::NativeFormat);
        QVERIFY(saved.contains(QStringLiteral("todayBytes")));
        QVERIFY(saved.contains(QStringLiteral("refreshIntervalMs")));
    }
};

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "test_termination_signals.moc"
