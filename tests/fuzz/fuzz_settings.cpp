// Any bytes at all as the settings file. Loading must not crash, every bounded
// number must come out inside its range, no rule may have an empty name, and
// saving what was loaded must load back exactly the same state (less the
// rules that carry nothing and are therefore not stored). A file judged
// damaged is kept beside the store byte for byte, and what the program
// writes is never judged damaged.

#include "app/sonderi_window.h"
#include "app/store_salvage.h"
#include "monitor/network_snapshot_linux.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QApplication *application = nullptr;
QTemporaryDir *storeDir = nullptr;
SonderiWindow *window = nullptr;
QString storeFile;
qint64 inputCount = 0;

[[noreturn]] void fail(const QString &what) {
    std::fprintf(stderr, "settings fuzz: %s\n", qPrintable(what));
    std::abort();
}

void writeStore(const uint8_t *data, size_t size) {
    QDir().mkpath(QFileInfo(storeFile).absolutePath());
    QFile file(storeFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write the store file"));
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    // QSettings rereads a file only when its size or time changed; inputs come
    // faster than the file system's clock moves, so give each its own time.
    file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++inputCount),
                     QFileDevice::FileModificationTime);
}

// Non-ASCII and control characters as \uXXXX, so a report shows every code unit.
QString visible(const QString &text) {
    QString out;
    for (const QChar c : text)
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7f)
                   ? QString(c)
                   : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

void checkRange(const char *name, int value, int low, int high) {
    if (value < low || value > high)
        fail(QStringLiteral("%1 = %2 is outside %3..%4").arg(name).arg(value).arg(low).arg(high));
}

// Every persisted field as text, in a fixed order, for comparing two loads.
QStringList persistedState(const SonderiWindow &w, bool onlyStoredRules) {
    QStringList s;
    s << QString::number(w.monthlyLimitBytes) << QString::number(w.renewalDay) << w.packageUnit
      << QString::number(w.startMinimized) << QString::number(w.closeToTray)
      << QString::number(w.pauseOnLaunch) << QString::number(w.notificationsEnabled)
      << QString::number(w.notify80) << QString::number(w.notify95)
      << QString::number(w.compactMode) << QString::number(w.showSystemRow)
      << QString::number(w.rememberRules) << QString::number(w.miniWidgetEnabled)
      << w.currentProfile << w.windowTitleText << w.accentColor
      << QString::number(w.refreshIntervalMs) << QString::number(w.maxTableRows)
      << QString::number(w.defaultLimitKbps) << w.dayKey << w.monthKey
      << QString::number(w.todayBytes) << QString::number(w.monthBytes);
    for (auto it = w.rules.cbegin(); it != w.rules.cend(); ++it) {
        const AppRule &r = it.value();
        if (onlyStoredRules && (r.isEmpty() || !w.rememberRules))
            continue;
        s << QStringLiteral("rule %1: %2%3%4 %5 %6 %7")
                 .arg(it.key())
                 .arg(int(r.dlLimit))
                 .arg(int(r.ulLimit))
                 .arg(int(r.blocked))
                 .arg(r.priority)
                 .arg(r.dlKbps)
                 .arg(r.ulKbps);
    }
    return s;
}

void load(SonderiWindow &w) {
    w.rules.clear();
    w.loadSettings();
}

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The copies a load kept of a damaged store: each must hold the input, and
// they are removed for the next input.
int takeDamagedCopies(const QByteArray &input) {
    const QFileInfo store(storeFile);
    QDir dir = store.dir();
    const QStringList copies =
        dir.entryList({store.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    for (const QString &copy : copies) {
        if (contents(dir.filePath(copy)) != input)
            fail(QStringLiteral("the copy %1 does not hold the damaged store").arg(copy));
        dir.remove(copy);
    }
    return int(copies.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(*argc, *argv);
    storeDir = new QTemporaryDir;
    if (!storeDir->isValid())
        fail(QStringLiteral("no temporary folder"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, storeDir->path());
    // An empty system: the window must not read the machine it runs on.
    window = new SonderiWindow(
        std::make_unique<LinuxSnapshotSource>(storeDir->path() + QStringLiteral("/system")));
    window->refreshTimer->stop();
    storeFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvo"),
                          QStringLiteral("Kelvo Network Monitor"))
                    .fileName();
    return 0;
}

extern "C" void kelvoFuzzCleanup() {
    delete window;
    delete storeDir;
    delete application;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    writeStore(data, size);
    SonderiWindow &w = *window;
    load(w);

    checkRange("renewalDay", w.renewalDay, 1, 28);
    checkRange("notify80", w.notify80, 1, 99);
    checkRange("notify95", w.notify95, 2, 100);
    checkRange("refreshIntervalMs", w.refreshIntervalMs, 250, 10000);
    checkRange("maxTableRows", w.maxTableRows, 10, 1000);
    checkRange("defaultLimitKbps", w.defaultLimitKbps, 1, 100000);
    if (w.rules.contains(QString()))
        fail(QStringLiteral("a rule without a name was loaded"));

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (takeDamagedCopies(input) > 1)
        fail(QStringLiteral("one load kept more than one copy"));

    const QStringList loaded = persistedState(w, true);
    w.saveSettings();
    {
        const QSettings written(storeFile, QSettings::IniFormat);
        const StoreJudgement judgement = judgeStoreFile(
            contents(storeFile), written.status() == QSettings::NoError, written.allKeys());
        if (judgement.damaged)
            fail(QStringLiteral("the store as saved is judged damaged: ") + judgement.reason);
    }
    load(w);
    if (takeDamagedCopies(input) != 0)
        fail(QStringLiteral("the saved store was kept as damaged"));
    const QStringList reloaded = persistedState(w, false);
    if (loaded != reloaded) {
        for (qsizetype i = 0; i < std::max(loaded.size(), reloaded.size()); ++i) {
            const QString a = loaded.value(i), b = reloaded.value(i);
            if (a != b)
                fail(QStringLiteral("save and load changed entry %1: \"%2\" became \"%3\"")
                         .arg(i)
                         .arg(visible(a), visible(b)));
        }
    }
    return 0;
}
