// Starts racing for the one-instance guard: whatever a killed or foreign run
// left at the lock and socket paths, exactly one of many simultaneous starts
// becomes the primary instance and every other one is answered by it.
//
// The test program runs itself again as racers (KELVO_RACE_CHILD set). Each
// racer waits for "go <folder>" on its standard input, starts a guard on that
// folder, prints its role, serves as primary if it is one, and lets the guard
// go on "end". Keeping the racers between rounds makes the 200 rounds take
// seconds; KELVO_RACE_ROUNDS and KELVO_RACE_RACERS change the load, and
// KELVO_RACE_LEFTOVER=<n> keeps the n-th kind of leftover in every round.

#include "app/single_instance.h"
#include "child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

int runRacer(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::unique_ptr<SingleInstance> instance;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[512];
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(chunk, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("go ")) {
                instance = std::make_unique<SingleInstance>(QFile::decodeName(line.mid(3)));
                sayToParent("role " + QByteArray::number(int(instance->start(5000))));
            } else if (line == "end" || line == "quit") {
                instance.reset();
                sayToParent("ended");
                if (line == "quit")
                    app.quit();
            }
        }
    });
    sayToParent("ready");
    return app.exec();
}

// What a killed or foreign run may have left where the guard keeps its files.
enum class Leftover {
    Nothing,
    EmptyLock,
    PidOnly,
    DeadOwnerOnOtherHost,
    // A run in another pid namespace had the pid a racer has now.
    LiveRacerPid,
    LockIsAFolder,
    SocketIsAFolder,
};
const char *const leftoverNames[] = {"nothing",
                                     "an empty lock",
                                     "a lock with only a pid",
                                     "a lock of a dead owner on another host",
                                     "a lock naming a racer's own pid",
                                     "a folder as the lock",
                                     "a folder as the socket"};
constexpr int leftoverKinds = 7;

void plant(Leftover kind, const SingleInstance &paths, qint64 racerPid) {
    auto write = [](const QString &path, const QByteArray &content) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(content);
    };
    const QByteArray program = "test_reliability_instance_race\n";
    switch (kind) {
    case Leftover::Nothing:
        break;
    case Leftover::EmptyLock:
        write(paths.lockFilePath(), "");
        break;
    case Leftover::PidOnly:
        write(paths.lockFilePath(), "31337\n");
        break;
    case Leftover::DeadOwnerOnOtherHost:
        write(paths.lockFilePath(),
              "31337\n" + program + "renamed-" + QSysInfo::machineHostName().toUtf8() + '\n');
        break;
    case Leftover::LiveRacerPid:
        write(paths.lockFilePath(), QByteArray::number(racerPid) + '\n' + program +
                                        QSysInfo::machineHostName().toUtf8() + '\n');
        break;
    case Leftover::LockIsAFolder:
        QDir().mkpath(paths.lockFilePath() + QStringLiteral("/inside"));
        break;
    case Leftover::SocketIsAFolder:
        QDir().mkpath(paths.serverName() + QStringLiteral("/inside"));
        break;
    }
}

bool readLine(QProcess &p, QByteArray &line, const QDeadlineTimer &deadline) {
    while (!p.canReadLine()) {
        if (deadline.hasExpired() || !p.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    line = p.readLine().trimmed();
    return true;
}

std::unique_ptr<QProcess> startRacer(const QProcessEnvironment &env) {
    auto p = std::make_unique<QProcess>();
    startSelf(*p, env);
    return p;
}

int envOr(const char *name, int fallback) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

} // namespace

class InstanceRaceTest : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    QProcessEnvironment env;

    // `rounds` rounds of `racerCount` starts at once. With `fresh`, every
    // round has new processes, which meet the guard's code for the first time
    // (cold, with symbols still to be bound) as a real start does; otherwise
    // the same racers serve every round.
    void race(int rounds, int racerCount, bool fresh) {
        std::vector<std::unique_ptr<QProcess>> racers;
        auto startRacers = [&] {
            racers.clear();
            for (int i = 0; i < racerCount; ++i)
                racers.push_back(startRacer(env));
            const QDeadlineTimer deadline(30000);
            for (auto &p : racers) {
                QByteArray line;
                QVERIFY2(p->waitForStarted() && readLine(*p, line, deadline) && line == "ready",
                         "a racer did not start");
            }
        };
        if (!fresh) {
            startRacers();
            if (QTest::currentTestFailed())
                return;
        }
        int failedRounds = 0;
        QStringList failures;
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            if (fresh) {
                startRacers();
                if (QTest::currentTestFailed())
                    return;
            }
            QTemporaryDir folder;
            const auto kind = Leftover(envOr("KELVO_RACE_LEFTOVER", round % leftoverKinds));
            plant(kind, SingleInstance(folder.path()), racers[round % racerCount]->processId());
            const QByteArray go = "go " + QFile::encodeName(folder.path()) + '\n';
            for (auto &p : racers)
                p->write(go);
            const QDeadlineTimer deadline(15000);
            int primaries = 0, activated = 0;
            for (auto &p : racers) {
                QByteArray line;
                QVERIFY2(readLine(*p, line, deadline),
                         qPrintable(QStringLiteral("round %1 (%2): a racer did not report its role")
                                        .arg(round)
                                        .arg(leftoverNames[int(kind)])));
                const int role = line.mid(5).toInt();
                primaries += role == int(SingleInstance::Role::Primary);
                activated += role == int(SingleInstance::Role::Activated);
            }
            if (primaries != 1 || activated != racerCount - 1) {
                ++failedRounds;
                if (failures.size() < 10)
                    failures << QStringLiteral("round %1 (%2): %3 primaries, %4 activated")
                                    .arg(round)
                                    .arg(leftoverNames[int(kind)])
                                    .arg(primaries)
                                    .arg(activated);
            }
            for (auto &p : racers)
                p->write(fresh ? "quit\n" : "end\n");
            for (auto &p : racers) {
                QByteArray line;
                QVERIFY2(readLine(*p, line, deadline) && line == "ended", "a racer did not end");
            }
            if (fresh) {
                for (auto &p : racers)
                    p->waitForFinished(5000);
            }
        }
        qInfo("%s: %d rounds of %d racers in %lld ms; %d rounds without exactly one primary",
              fresh ? "new processes" : "same processes", rounds, racerCount,
              qint64(timer.elapsed()), failedRounds);
        for (auto &p : racers) {
            p->write("quit\n");
            p->waitForFinished(5000);
        }
        QVERIFY2(failedRounds == 0, qPrintable(failures.join(QStringLiteral("; "))));
    }

private slots:
    void initTestCase() {
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_RACE_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // The guard's key comes from the store location, as in the racers.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }

    void sameProcessesRacing() {
        race(envOr("KELVO_RACE_ROUNDS", 200), envOr("KELVO_RACE_RACERS", 20), false);
    }

    // Each new round costs 20 process starts, so the suite runs fewer of
    // them; scripts/race runs the full 200.
    void newProcessesRacing() {
        race(envOr("KELVO_RACE_FRESH_ROUNDS", 20), envOr("KELVO_RACE_RACERS", 20), true);
    }
};

int main(int argc, char **argv) {
    return childOrTest<QCoreApplication, InstanceRaceTest>("KELVO_RACE_CHILD", runRacer, argc,
                                                           argv);
}

#include "test_instance_race.moc"
