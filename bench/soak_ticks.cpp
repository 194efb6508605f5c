// A long soak of the monitor: many ticks over a fixture system whose processes
// keep changing, with hostile names among them (4 KiB long, control
// characters, invalid UTF-8, markup, format placeholders). It reports resident
// memory, CPU time per tick and the sizes of the caches that are keyed by
// application name, at the start, every so often, and at the end.
//
//   kelvo-soak [--ticks N] [--processes P] [--churn K] [--clear-caches]
//
// --clear-caches empties the window's icon and path caches after every report
// window; comparing a run with and without it shows what those caches cost.
// Nothing here is run by the test suite.

#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

struct Options {
    long ticks = 100000;
    int processes = 40;
    int churn = 2;
    bool clearCaches = false;
};

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The n-th process name, as raw bytes: one in two is an ordinary name, the
// others cycle through the hostile kinds.
QByteArray processName(long n) {
    const QByteArray id = QByteArray::number(qlonglong(n));
    switch (n % 14) {
    case 1:
        return QByteArray(4096 - id.size(), 'L') + id;
    case 3:
        return "ctl\x01\x07\x1b[31m\x7f" + id;
    case 5:
        return "bad\xff\xfe\xc3" + id + "\xed\xa0\x80";
    case 7:
        return "<b>bold</b><img src=x>" + id;
    case 9:
        return "%1%2%n" + id + "%s";
    case 11:
        return "rtl\xe2\x80\xae" + id + "\ttab";
    case 13:
        return "sp ace" + id + "  ";
    default:
        return "app-" + id;
    }
}

class ChurningSystem {
public:
    explicit ChurningSystem(int processes) {
        fake.addInterface(QStringLiteral("eth0"), rx, tx);
        for (int i = 0; i < processes; ++i)
            live.append(spawn());
        writeTables();
    }

    std::unique_ptr<NetworkSnapshotSource> source() const { return fake.source(); }

    // `count` processes end and as many new ones start; the counters move.
    void step(int count) {
        for (int i = 0; i < count && !live.isEmpty(); ++i) {
            const int slot = int(nextName % live.size());
            fake.removeProcess(live[slot].pid);
            live[slot] = spawn();
        }
        if (count > 0)
            writeTables();
        rx += 150000;
        tx += 20000;
        fake.setCounters(QStringLiteral("eth0"), rx, tx);
    }

private:
    struct Process {
        quint32 pid;
        quint64 tcpInode;
        quint64 udpInode;
    };

    Process spawn() {
        const Process p{nextPid++, nextInode, nextInode + 1};
        nextInode += 2;
        const QByteArray name = processName(nextName++);
        const QString base = QStringLiteral("proc/%1/").arg(p.pid);
        fake.writeFile(base + QStringLiteral("comm"), name.left(4096) + '\n');
        // exe names the program by its path; the link target is any bytes.
        const QByteArray link = QFile::encodeName(fake.root() + QLatin1Char('/') + base + "exe");
        // A link target is at most 4095 bytes long.
        const QByteArray target = QByteArray("/opt/soak/" + name).left(4095);
        if (::symlink(target.constData(), link.constData()) != 0)
            std::fprintf(stderr, "cannot link %s\n", link.constData());
        fake.addSocketFd(p.pid, 3, p.tcpInode);
        fake.addSocketFd(p.pid, 4, p.udpInode);
        return p;
    }

    void writeTables() {
        fake.clearSockets();
        quint16 port = 20000;
        for (const Process &p : live) {
            fake.addTcp(QStringLiteral("10.0.0.2"), port++, QStringLiteral("192.0.2.1"), 443, 1,
                        p.tcpInode);
            fake.addUdp(QStringLiteral("0.0.0.0"), port++, p.udpInode);
        }
    }

    FakeSystem fake;
    QVector<Process> live;
    quint32 nextPid = 1000;
    quint64 nextInode = 500000;
    long nextName = 0;
    quint64 rx = 1000000;
    quint64 tx = 500000;
};

// Bytes held by the keys and values of the name-keyed caches (not counting
// the maps' own nodes or the icons' engines).
qint64 cacheTextBytes(const SonderiWindow &w) {
    qint64 bytes = 0;
    for (auto it = w.appPaths.cbegin(); it != w.appPaths.cend(); ++it)
        bytes += (it.key().size() + it.value().size()) * 2;
    for (auto it = w.appIcons.cbegin(); it != w.appIcons.cend(); ++it)
        bytes += it.key().size() * 2;
    return bytes;
}

void report(const char *when, long tick, double cpuPerTickMs, const SonderiWindow &w,
            const QString &storeFile) {
    std::printf("%-6s tick %7ld  rss %7.1f MiB  cpu %6.3f ms/tick  appIcons %6lld  appPaths "
                "%6lld  cache text %7.1f KiB  knownAppNames %4lld  apps %3lld  store %6lld B\n",
                when, tick, residentMiB(), cpuPerTickMs, qlonglong(w.appIcons.size()),
                qlonglong(w.appPaths.size()), double(cacheTextBytes(w)) / 1024.0,
                qlonglong(w.knownAppNames.size()), qlonglong(w.apps.size()),
                qlonglong(QFileInfo(storeFile).size()));
    std::fflush(stdout);
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--ticks" && hasValue)
            o.ticks = QByteArray(argv[++i]).toLong();
        else if (arg == "--processes" && hasValue)
            o.processes = QByteArray(argv[++i]).toInt();
        else if (arg == "--churn" && hasValue)
            o.churn = QByteArray(argv[++i]).toInt();
        else if (arg == "--clear-caches")
            o.clearCaches = true;
    }
    return o;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = parse(argc, argv);
    QApplication app(argc, argv);
    // Store and fixture in memory where possible: every tick saves (and syncs).
    if (QDir(QStringLiteral("/dev/shm")).exists())
        qputenv("TMPDIR", "/dev/shm");
    TempSettings settings;
    ChurningSystem system(options.processes);

    SonderiWindow w(system.source());
    w.refreshTimer->stop();
    const QString storeFile = settings.storePath();
    std::printf("soak: %ld ticks, %d processes, %d replaced per tick%s\n", options.ticks,
                options.processes, options.churn,
                options.clearCaches ? ", caches cleared every window" : "");

    const long window = std::max(1L, std::min(1000L, options.ticks / 10));
    // CPU time of the ticks alone, without the fixture's own writing.
    double windowCpu = 0;
    for (long tick = 1; tick <= options.ticks; ++tick) {
        system.step(options.churn);
        const double before = cpuSeconds();
        w.tick();
        // Let toast timers and deferred deletions run as the event loop would.
        QCoreApplication::processEvents();
        windowCpu += cpuSeconds() - before;
        if (tick % window == 0) {
            const char *when = tick == window ? "start" : tick == options.ticks ? "end" : "";
            report(when, tick, windowCpu * 1000.0 / double(window), w, storeFile);
            windowCpu = 0;
            if (options.clearCaches) {
                w.appIcons.clear();
                w.appPaths.clear();
            }
        }
    }
    return 0;
}
