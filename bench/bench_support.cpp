#include "bench_support.h"

#include "fixture_tree.h"

#include "app/sonderi_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

// Below /dev/shm when there is one: a fixture tree in memory, like the proc
// it stands for, gives steadier figures than one on a disk.
QTemporaryDir &benchTempRoot() {
    // Created on first use and deleted with its contents at program exit. The six X are replaced
    // to make the name unique, so parallel runs do not collide.
    static QTemporaryDir dir([] {
        const QString shm = QStringLiteral("/dev/shm");
        const QFileInfo info(shm);
        const QString base = info.isDir() && info.isWritable() ? shm : QDir::tempPath();
        return base + QStringLiteral("/kelvo-bench-XXXXXX");
    }());
    return dir;
}

// Maps a shape such as 500x10 to its root. An empty root records a failed write, which is then not
// tried again.
QMap<QString, QString> &fixtureRoots() {
    static QMap<QString, QString> roots;
    return roots;
}

int g_settingsFolders = 0;

} // namespace

void useBenchSettingsRoot() {
    const QString config = benchTempRoot().path() + QStringLiteral("/config");
    QDir().mkpath(config);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // The usage history goes to the data folder: a private one as well.
    qputenv("XDG_DATA_HOME", QFile::encodeName(benchTempRoot().path() + QStringLiteral("/data")));
    // The path is kept per format, so both are set. It affects only QSettings objects created
    // afterwards.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

std::unique_ptr<SonderiWindow> makeBenchWindow(int ruleCount) {
    // A new folder per window: QSettings caches stores by path, so reusing a
    // folder whose file was deleted could hand the new window old values.
    const QString folder =
        benchTempRoot().path() + QStringLiteral("/settings-%1").arg(++g_settingsFolders);
    QDir().mkpath(folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);

    // Built after the path change, so its settings open in the new folder. That folder stays the
    // default until the next window is made, which lets a benchmark read the store back with a
    // plain QSettings object.
    auto window = std::make_unique<SonderiWindow>();
    if (window->refreshTimer)
        window->refreshTimer->stop();
    addBenchRules(*window, ruleCount);
    drainEvents();
    return window;
}

void addBenchRules(SonderiWindow &window, int count) {
    static const QString priorities[] = {QStringLiteral("High"), QStringLiteral("Low"),
                                         QStringLiteral("Normal")};
    for (int i = 0; i < count; ++i) {
        AppRule rule;
        // The remainders mix the cases: rule 6 gets both limits, no block, High, 70 and 38; rule 7
        // gets no limit, no block, Low, 71 and 39.
        rule.dlLimit = i % 2 == 0;
        rule.ulLimit = i % 3 == 0;
        rule.blocked = i % 5 == 0;
        rule.priority = priorities[i % 3];
        rule.dlKbps = 64 + i;
        rule.ulKbps = 32 + i;
        window.rules.insert(QStringLiteral("rule-app-%1").arg(i, 4, 10, QLatin1Char('0')), rule);
    }
}

void tickWithTraffic(SonderiWindow &window) {
    ++window.todayBytes;
    // Counters and counts unknown at the last census: no tick is quiet, so
    // this one takes the census and rebuilds the tables as one with traffic
    // does.
    window.readingAtCensus = InterfaceTotals{};
    window.socketsAtCensus = SocketCounts{};
    window.tick();
}

void drainEvents() {
    // Sent explicitly because processEvents does not carry out deferred deletions by itself;
    // without this, discarded widgets would pile up between ticks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

quint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    // The second field counts resident pages: 25000 pages of 4096 bytes are 102400000 bytes.
    return fields[1].toULongLong() * static_cast<quint64>(::sysconf(_SC_PAGESIZE));
}

QString fixtureTreeRoot(int processes, int socketsPerProcess) {
    const QString key = QStringLiteral("%1x%2").arg(processes).arg(socketsPerProcess);
    auto found = fixtureRoots().constFind(key);
    if (found != fixtureRoots().cend())
        return *found;
    const QString root = benchTempRoot().path() + QStringLiteral("/fixture-") + key;
    QDir().mkpath(root);
    FixtureShape shape;
    shape.processes = processes;
    shape.socketsPerProcess = socketsPerProcess;
    std::string error;
    const bool ok = writeFixtureTree(QFile::encodeName(root).toStdString(), shape, &error);
    if (!ok)
        qWarning("fixture tree %s: %s", qPrintable(root), error.c_str());
    fixtureRoots().insert(key, ok ? root : QString());
    return ok ? root : QString();
}

void removeFixtureTrees() {
    for (const QString &root : std::as_const(fixtureRoots()))
        if (!root.isEmpty())
            removeFixtureTree(QFile::encodeName(root).toStdString());
    // Emptied so that a later request writes its tree anew instead of getting a deleted root.
    fixtureRoots().clear();
}

double ssCensusCpuSeconds() {
    static const char *const argv[] = {"ss", "-tuanp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted. A child that fails
    // later is caught by the exit status check.
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of exactly this child, not of every child so far.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        // A signal can interrupt the wait; only then is it repeated.
        if (errno != EINTR)
            return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double processCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
