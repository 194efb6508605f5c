// The settings store survives the program being killed at any moment.
//
// The test program runs itself again as a child (KELVO_CRASH_CHILD set). The
// child builds a window over a fixture system and a shared settings folder and
// ticks in a tight loop, changing the counters and the rules before every
// tick. Around each tick it prints a digest of what that tick saves. The parent
// kills it with SIGKILL at a random moment, starts the next child and checks
// that
//  - the store file parses and holds every key and the whole rules array,
//  - the next child loads exactly the state of the last completed save or of
//    the save that was in progress when the kill came (nothing older, nothing
//    half-written, no rule lost).

#include "app/sonderi_window.h"
#include "child_process.h"
#include "fixtures.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

const QDate pinnedDay(2025, 3, 14);

// Everything a save writes that a load reads back and that changes in the
// loop: the two persisted counters and every rule.
QByteArray stateDigest(const SonderiWindow &w) {
    QByteArray text = QByteArray::number(w.todayBytes) + ' ' + QByteArray::number(w.monthBytes);
    for (auto it = w.rules.cbegin(); it != w.rules.cend(); ++it) {
        const AppRule &r = it.value();
        text += '\0' + it.key().toUtf8() + '\0' + char('0' + r.dlLimit) + char('0' + r.ulLimit) +
                char('0' + r.blocked) + r.priority.toUtf8() + ' ' + QByteArray::number(r.dlKbps) +
                ' ' + QByteArray::number(r.ulKbps);
    }
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().left(16) + ' ' +
           QByteArray::number(w.rules.size());
}

// Rule names the store has to escape: separators and comment characters of
// the file format, quotes, tabs, new lines, markup and non-ASCII letters.
const QStringList nameSuffixes = {"",           " spaced",  "=eq",   ";semi",    "#hash",
                                  "[br]",       "\\back",   "\"q\"", "\xc3\xbc", "\ttab",
                                  "two\nlines", "<b>x</b>", "%1 %2", "/slash/"};

constexpr int ruleLimit = 48;

int runChild(int argc, char **argv) {
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       qEnvironmentVariable("KELVO_CRASH_STORE"));
    // A few processes with sockets, so that each tick also runs the census and
    // fills the tables. The counters stay still: no tick adds traffic of its own.
    FakeSystem fake;
    fake.addInterface("eth0", 5000, 7000);
    for (quint32 pid = 100; pid < 104; ++pid) {
        fake.addProcess(pid, QStringLiteral("proc%1").arg(pid),
                        QStringLiteral("/usr/bin/proc%1").arg(pid));
        fake.addTcpOwned(pid, quint16(2000 + pid));
        fake.addUdpOwned(pid, quint16(3000 + pid));
    }

    SonderiWindow w(fake.source());
    w.refreshTimer->stop();
    w.currentDate = [] { return pinnedDay; };
    sayToParent("loaded " + stateDigest(w));

    QElapsedTimer alive;
    alive.start();
    for (int i = 1; alive.elapsed() < 30000; ++i) {
        w.todayBytes += 1;
        w.monthBytes += 3;
        if (w.rules.size() < ruleLimit) {
            const int n = int(w.rules.size());
            AppRule &r =
                w.rules[QStringLiteral("app-%1").arg(n) + nameSuffixes[n % nameSuffixes.size()]];
            r.blocked = true;
            r.dlKbps = i;
        } else {
            AppRule &r = std::next(w.rules.begin(), i % ruleLimit).value();
            r.dlLimit = !r.dlLimit;
            r.ulKbps = i;
            r.priority = (i % 2) ? QStringLiteral("High") : QStringLiteral("Low");
        }
        const QByteArray before = stateDigest(w);
        sayToParent("saving " + before);
        w.tick();
        const QByteArray after = stateDigest(w);
        if (after != before) {
            sayToParent("changed-by-tick " + after);
            return 3;
        }
        if (!w.storeSaveProblem.isEmpty()) {
            sayToParent("not-saved " + w.storeSaveProblem.toUtf8());
            return 4;
        }
        sayToParent("saved " + after);
    }
    return 0;
}

// The top-level keys every save writes.
const QStringList storeKeys = {"monthlyLimitBytes",
                               "renewalDay",
                               "packageUnit",
                               "startMinimized",
                               "closeToTray",
                               "pauseOnLaunch",
                               "notificationsEnabled",
                               "notify80",
                               "notify95",
                               "compactMode",
                               "showSystemRow",
                               "rememberRules",
                               "miniWidgetEnabled",
                               "currentProfile",
                               "windowTitleText",
                               "accentColor",
                               "refreshIntervalMs",
                               "maxTableRows",
                               "defaultLimitKbps",
                               "dayKey",
                               "monthKey",
                               "todayBytes",
                               "monthBytes"};

// The file as a whole: it parses, every key is there, and the rules array is
// complete (its size matches its elements).
QString storeProblem(const QString &path) {
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return QStringLiteral("does not parse");
    for (const QString &key : storeKeys)
        if (!s.contains(key))
            return QStringLiteral("lacks ") + key;
    const int size = s.beginReadArray("rules");
    for (int i = 0; i < size; ++i) {
        s.setArrayIndex(i);
        if (s.value("app").toString().isEmpty() || !s.contains("dlKbps"))
            return QStringLiteral("rule %1 incomplete").arg(i);
    }
    s.endArray();
    if (s.contains(QStringLiteral("rules/%1/app").arg(size + 1)))
        return QStringLiteral("more rules than its size");
    return {};
}

// The store's folder as "name (size), ...", for failure messages.
QString storeFolder(const QString &storePath) {
    QStringList files;
    const QFileInfoList entries = QDir(QFileInfo(storePath).absolutePath())
                                      .entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries)
        files << QStringLiteral("%1 (%2 B)").arg(info.fileName()).arg(info.size());
    return files.join(QStringLiteral(", "));
}

} // namespace

class StoreCrashTest : public QObject {
    Q_OBJECT

private slots:
    void killedAtRandomMoments() {
        const CrashRun run = crashRunFromEnvironment();
        const int kills = run.kills;
        QRandomGenerator rng(run.seed);

        TempSettings settings;
        QTemporaryDir scratch; // the children's fixture trees, left behind by every kill
        QVERIFY(scratch.isValid());
        {
            // The seeded store belongs to the pinned day, so no tick rolls over.
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Kelvo",
                        "Kelvo Network Monitor");
            s.setValue("dayKey", pinnedDay.toString(Qt::ISODate));
            s.setValue("monthKey", pinnedDay.toString("yyyy-MM"));
        }
        QSet<QByteArray> acceptable;
        {
            // A complete first store, and its digest as a window computes it.
            FakeSystem fake;
            SonderiWindow w(fake.source());
            w.refreshTimer->stop();
            w.saveSettings();
            acceptable = {stateDigest(w)};
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELVO_CRASH_CHILD", "1");
        env.insert("KELVO_CRASH_STORE", settings.dir());
        env.insert("TMPDIR", scratch.path());

        int killsInsideTick = 0;
        int killsBeforeLoad = 0;
        int completedSaves = 0;
        for (int k = 0; k < kills; ++k) {
            QProcess child;
            startSelf(child, env);
            QVERIFY2(child.waitForStarted(10000), "child did not start");

            // One kill in ten comes at any moment of start-up; the others a
            // random time after the store has been loaded, while it ticks.
            // Now and then the child first has to finish a save: whatever the
            // kill before left behind must not hold up the next run's saves.
            QByteArray out;
            auto waitFor = [&](const QByteArray &text) { return readUntil(child, out, text); };
            if (rng.bounded(10) == 0) {
                QThread::usleep(rng.bounded(200000));
            } else {
                QVERIFY2(waitFor("loaded "), "child never loaded the store");
                if (k % 8 == 7)
                    QVERIFY2(waitFor("\nsaved "),
                             qPrintable(QStringLiteral("kill %1: the first save after a kill "
                                                       "stalled; the store folder holds %2")
                                            .arg(k)
                                            .arg(storeFolder(settings.storePath()))));
                QThread::usleep(rng.bounded(30000));
            }
            QVERIFY(killAndCollect(child, out));
            QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                     qPrintable("child ended on its own: " + QString::fromUtf8(out.right(300))));

            // Which states may the store now hold?
            QByteArray lastSaved;
            QByteArray pending;
            bool loaded = false;
            const QList<QByteArray> lines = out.split('\n');
            for (int i = 0; i < lines.size(); ++i) {
                const QByteArray &line = lines[i];
                // The last line may be cut off by the kill; only whole lines count.
                if (i == lines.size() - 1)
                    break;
                if (line.startsWith("loaded ")) {
                    const QByteArray digest = line.mid(7);
                    QVERIFY2(
                        acceptable.contains(digest),
                        qPrintable(QStringLiteral("kill %1: loaded state %2, expected one of %3")
                                       .arg(k)
                                       .arg(QString::fromUtf8(digest))
                                       .arg(QString::fromUtf8(acceptable.values().join(", ")))));
                    acceptable = {digest};
                    loaded = true;
                } else if (line.startsWith("saving ")) {
                    pending = line.mid(7);
                } else if (line.startsWith("saved ")) {
                    QCOMPARE(line.mid(6), pending);
                    lastSaved = pending;
                    pending.clear();
                    ++completedSaves;
                } else {
                    QFAIL(qPrintable("unexpected child output: " + QString::fromUtf8(line)));
                }
            }
            if (!loaded)
                ++killsBeforeLoad;
            if (!pending.isEmpty())
                ++killsInsideTick;
            if (!lastSaved.isEmpty())
                acceptable = {lastSaved};
            if (!pending.isEmpty())
                acceptable.insert(pending);

            const QString problem = storeProblem(settings.storePath());
            QVERIFY2(problem.isEmpty(),
                     qPrintable(QStringLiteral("after kill %1 the store %2").arg(k).arg(problem)));
        }

        // One more start must load one of the states the last child may have left.
        {
            FakeSystem fake;
            SonderiWindow w(fake.source());
            QVERIFY(acceptable.contains(stateDigest(w)));
            qInfo("the store ends with %d rules", int(w.rules.size()));
        }

        qInfo("%d completed saves, %d kills inside a tick, %d before the store was loaded; "
              "the store folder holds %s",
              completedSaves, killsInsideTick, killsBeforeLoad,
              qPrintable(storeFolder(settings.storePath())));
        QVERIFY2(killsInsideTick > kills / 4, "the kills missed the ticks: nothing was tried");
    }
};

int main(int argc, char **argv) {
    return childOrTest<QApplication, StoreCrashTest>("KELVO_CRASH_CHILD", runChild, argc, argv);
}

#include "test_store_crash.moc"
