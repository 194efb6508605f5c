// The usage history survives the program being killed at any moment of a
// flush.
//
// The test program runs itself again as a child (KELVO_HISTORY_CHILD set).
// The child opens the history in a shared folder and flushes in a tight loop,
// each flush adding the same bytes for 3 interfaces and 50 applications,
// printing a line before and after each. The parent kills it with SIGKILL at
// a random moment, starts the next child and checks that
//  - the file opens as our database (never moved aside as unreadable),
//  - it holds a whole number of flushes: every completed one, at most the one
//    in progress besides, and never fewer than after the previous kill,
//  - the interface and application rows, and the hour and day rows, come
//    from the same flushes (each flush is one transaction).

#include "child_process.h"
#include "history/history_recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QDate pinnedDay(2026, 2, 3);
constexpr qint64 firstMinute = 29'470'000;
constexpr int interfaces = 3;
constexpr int applications = 50;
constexpr quint64 interfaceBytes = interfaces * (1000 + 10);
constexpr quint64 applicationBytes = applications * (100 + 1);

quint64 stored(HistoryStore &store, HistoryResolution resolution, HistoryKind kind) {
    return store.total(resolution, 0, std::numeric_limits<qint64>::max(), kind);
}

int runChild(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    HistoryRecorder recorder(qEnvironmentVariable("KELVO_HISTORY_DB"));
    if (!recorder.flush(pinnedDay, firstMinute)) {
        sayToParent("failed " + recorder.pauseText().toUtf8());
        return 4;
    }
    const quint64 done = stored(recorder.store(), HistoryResolution::Day, HistoryKind::Interface);
    qint64 flushes = qint64(done / interfaceBytes);
    sayToParent("start " + QByteArray::number(flushes));
    QElapsedTimer alive;
    alive.start();
    while (alive.elapsed() < 30000) {
        ++flushes;
        // A new minute each flush, so the minute and hour rows keep moving.
        const qint64 minute = firstMinute + flushes;
        for (int i = 0; i < interfaces; ++i)
            recorder.record(HistoryKind::Interface, QStringLiteral("if%1").arg(i), pinnedDay,
                            minute, 1000, 10);
        for (int i = 0; i < applications; ++i)
            recorder.record(HistoryKind::Application, QStringLiteral("app %1, \"x\"").arg(i),
                            pinnedDay, minute, 100, 1);
        sayToParent("flushing " + QByteArray::number(flushes));
        if (!recorder.flush(pinnedDay, minute)) {
            sayToParent("failed " + recorder.pauseText().toUtf8());
            return 4;
        }
        sayToParent("flushed " + QByteArray::number(flushes));
    }
    return 0;
}

} // namespace

class HistoryCrashTest : public QObject {
    Q_OBJECT

private slots:
    void killedDuringFlushes() {
        const CrashRun run = crashRunFromEnvironment();
        const int kills = run.kills;
        QRandomGenerator rng(run.seed);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELVO_HISTORY_CHILD", "1");
        env.insert("KELVO_HISTORY_DB", path);

        qint64 previous = 0;
        int killsInsideFlush = 0;
        for (int k = 0; k < kills; ++k) {
            QProcess child;
            startSelf(child, env);
            QVERIFY2(child.waitForStarted(10000), "child did not start");
            QByteArray out;
            // One kill in ten comes at any moment of opening (the first ones
            // while the schema is made); the others while it flushes.
            if (rng.bounded(10) == 0) {
                QThread::usleep(rng.bounded(60000));
            } else {
                QVERIFY2(readUntil(child, out, "start "),
                         qPrintable("child never opened the history: " + QString::fromUtf8(out)));
                QThread::usleep(rng.bounded(20000));
            }
            QVERIFY(killAndCollect(child, out));
            QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                     qPrintable("child ended on its own: " + QString::fromUtf8(out.right(300))));

            qint64 completed = previous;
            qint64 inProgress = -1;
            const QList<QByteArray> lines = out.split('\n');
            for (int i = 0; i + 1 < lines.size(); ++i) { // the last line may be cut off
                const QByteArray &line = lines[i];
                const qint64 n = line.mid(line.indexOf(' ') + 1).toLongLong();
                if (line.startsWith("start ")) {
                    QCOMPARE(n, previous);
                } else if (line.startsWith("flushing ")) {
                    inProgress = n;
                } else if (line.startsWith("flushed ")) {
                    QCOMPARE(n, inProgress);
                    completed = n;
                    inProgress = -1;
                } else {
                    QFAIL(qPrintable("unexpected child output: " + QString::fromUtf8(line)));
                }
            }
            if (inProgress >= 0)
                ++killsInsideFlush;

            HistoryStore store(path);
            QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
            const quint64 days = stored(store, HistoryResolution::Day, HistoryKind::Interface);
            QCOMPARE(days % interfaceBytes, quint64(0));
            const qint64 flushes = qint64(days / interfaceBytes);
            QVERIFY2(flushes == completed || (inProgress >= 0 && flushes == inProgress),
                     qPrintable(QStringLiteral("kill %1: %2 flushes stored, %3 completed, %4 in "
                                               "progress")
                                    .arg(k)
                                    .arg(flushes)
                                    .arg(completed)
                                    .arg(inProgress)));
            QVERIFY(flushes >= previous);
            QCOMPARE(stored(store, HistoryResolution::Day, HistoryKind::Application),
                     quint64(flushes) * applicationBytes);
            QCOMPARE(stored(store, HistoryResolution::Hour, HistoryKind::Interface), days);
            QVERIFY(stored(store, HistoryResolution::Minute, HistoryKind::Interface) <= days);
            previous = flushes;
        }
        qInfo("%lld flushes stored, %d kills inside a flush", previous, killsInsideFlush);
        QVERIFY2(killsInsideFlush > kills / 4, "the kills missed the flushes: nothing was tried");
    }
};

int main(int argc, char **argv) {
    return childOrTest<QCoreApplication, HistoryCrashTest>("KELVO_HISTORY_CHILD", runChild, argc,
                                                           argv);
}

#include "test_history_crash.moc"
