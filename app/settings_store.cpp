#include "app/sonderi_window.h"

#include "app/store_lock.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

const QString storeOrganization = QStringLiteral("Kelvo");
const QString storeApplication = QStringLiteral("Kelvo Network Monitor");

int readClamped(const QSettings &s, const char *key, int fallback, int low, int high) {
    return std::clamp(s.value(QLatin1String(key), fallback).toInt(), low, high);
}

// A save that would write what the store file already holds is skipped: the
// store is rewritten on every tick, but on an idle machine most ticks change
// nothing in it. "Already holds" is known only for a store file this process
// wrote itself and nobody has replaced since (same file, size and time), so
// a store changed by anyone else is always written over.
struct StoreFile {
#ifdef Q_OS_UNIX
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
#endif
};

bool readStoreFile(const QString &path, StoreFile &file) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.size = st.st_size;
    file.modified = st.st_mtim;
    return true;
#else
    // Elsewhere the native store is not one file; every save writes.
    Q_UNUSED(path);
    Q_UNUSED(file);
    return false;
#endif
}

bool sameStoreFile(const StoreFile &a, const StoreFile &b) {
#ifdef Q_OS_UNIX
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
#else
    Q_UNUSED(a);
    Q_UNUSED(b);
    return false;
#endif
}

struct LastSave {
    QString path;
    QByteArray values;
    StoreFile file;
    bool known = false;
};

LastSave &lastSave() {
    static LastSave save;
    return save;
}

// Shows a problem with saving once, when it starts, and says when saving works
// again; `problem` is empty after a save that went through.
void reportStoreSave(SonderiWindow &w, const QString &problem) {
    if (problem == w.storeSaveProblem)
        return;
    const bool recovered = problem.isEmpty();
    w.storeSaveProblem = problem;
    const QString text = recovered ? QStringLiteral("Settings are saved again") : problem;
    if (w.statusLabel)
        w.statusLabel->setText(text);
    if (!recovered)
        w.showToast(text);
}

} // namespace

void SonderiWindow::loadSettings() {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, storeOrganization, storeApplication);
    monthlyLimitBytes = s.value("monthlyLimitBytes", 107374182400ULL).toULongLong();
    renewalDay = readClamped(s, "renewalDay", 1, 1, 28);
    packageUnit = s.value("packageUnit", QStringLiteral("GB")).toString();
    startMinimized = s.value("startMinimized", false).toBool();
    closeToTray = s.value("closeToTray", true).toBool();
    pauseOnLaunch = s.value("pauseOnLaunch", false).toBool();
    notificationsEnabled = s.value("notificationsEnabled", true).toBool();
    notify80 = readClamped(s, "notify80", 80, 1, 99);
    notify95 = readClamped(s, "notify95", 95, 2, 100);
    compactMode = s.value("compactMode", false).toBool();
    showSystemRow = s.value("showSystemRow", true).toBool();
    rememberRules = s.value("rememberRules", true).toBool();
    miniWidgetEnabled = s.value("miniWidgetEnabled", false).toBool();
    currentProfile = s.value("currentProfile", QStringLiteral("Balanced")).toString();
    windowTitleText =
        s.value("windowTitleText", QStringLiteral("Kelvo Network Monitor")).toString();
    accentColor = s.value("accentColor", QStringLiteral("Green")).toString();
    refreshIntervalMs = readClamped(s, "refreshIntervalMs", 1000, 250, 10000);
    maxTableRows = readClamped(s, "maxTableRows", 100, 10, 1000);
    defaultLimitKbps = readClamped(s, "defaultLimitKbps", 5, 1, 100000);
    const QDate today = currentDate();
    dayKey = s.value("dayKey", today.toString(Qt::ISODate)).toString();
    monthKey = s.value("monthKey", allowancePeriodKey(today, renewalDay)).toString();
    todayBytes = s.value("todayBytes", 0).toULongLong();
    monthBytes = s.value("monthBytes", 0).toULongLong();

    const int count = s.beginReadArray("rules");
    for (int i = 0; i < count; ++i) {
        s.setArrayIndex(i);
        const QString app = s.value("app").toString();
        if (app.isEmpty())
            continue;
        AppRule &rule = rules[app];
        rule.dlLimit = s.value("dlLimit", false).toBool();
        rule.ulLimit = s.value("ulLimit", false).toBool();
        rule.blocked = s.value("blocked", false).toBool();
        rule.priority = s.value("priority", QStringLiteral("Normal")).toString();
        rule.dlKbps = s.value("dlKbps", defaultLimitKbps).toInt();
        rule.ulKbps = s.value("ulKbps", defaultLimitKbps).toInt();
    }
    s.endArray();
}

// Everything saveSettings writes, in one byte string, to tell whether a save
// would change the store.
static QByteArray storedValues(const SonderiWindow &w) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << w.monthlyLimitBytes << w.renewalDay << w.packageUnit << w.startMinimized << w.closeToTray
        << w.pauseOnLaunch << w.notificationsEnabled << w.notify80 << w.notify95 << w.compactMode
        << w.showSystemRow << w.rememberRules << w.miniWidgetEnabled << w.currentProfile
        << w.windowTitleText << w.accentColor << w.refreshIntervalMs << w.maxTableRows
        << w.defaultLimitKbps << w.dayKey << w.monthKey << w.todayBytes << w.monthBytes;
    if (w.rememberRules) {
        for (auto it = w.rules.cbegin(); it != w.rules.cend(); ++it) {
            const AppRule &rule = it.value();
            if (rule.isEmpty())
                continue;
            out << it.key() << rule.dlLimit << rule.ulLimit << rule.blocked << rule.priority
                << rule.dlKbps << rule.ulKbps;
        }
    }
    return bytes;
}

void SonderiWindow::saveSettings() {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, storeOrganization, storeApplication);
    const QByteArray values = storedValues(*this);
    LastSave &last = lastSave();
    StoreFile file;
    if (last.known && last.path == s.fileName() && last.values == values &&
        readStoreFile(last.path, file) && sameStoreFile(file, last.file))
        return;
    last.known = false;
    // The save waits a little for the store's lock, never for good.
    const StoreLockState lock = prepareStoreLock(s.fileName(), 250);
    if (!lock.free) {
        reportStoreSave(*this, lock.problem);
        return;
    }
    s.setValue("monthlyLimitBytes", QVariant::fromValue<quint64>(monthlyLimitBytes));
    s.setValue("renewalDay", renewalDay);
    s.setValue("packageUnit", packageUnit);
    s.setValue("startMinimized", startMinimized);
    s.setValue("closeToTray", closeToTray);
    s.setValue("pauseOnLaunch", pauseOnLaunch);
    s.setValue("notificationsEnabled", notificationsEnabled);
    s.setValue("notify80", notify80);
    s.setValue("notify95", notify95);
    s.setValue("compactMode", compactMode);
    s.setValue("showSystemRow", showSystemRow);
    s.setValue("rememberRules", rememberRules);
    s.setValue("miniWidgetEnabled", miniWidgetEnabled);
    s.setValue("currentProfile", currentProfile);
    s.setValue("windowTitleText", windowTitleText);
    s.setValue("accentColor", accentColor);
    s.setValue("refreshIntervalMs", refreshIntervalMs);
    s.setValue("maxTableRows", maxTableRows);
    s.setValue("defaultLimitKbps", defaultLimitKbps);
    s.setValue("dayKey", dayKey);
    s.setValue("monthKey", monthKey);
    s.setValue("todayBytes", QVariant::fromValue<quint64>(todayBytes));
    s.setValue("monthBytes", QVariant::fromValue<quint64>(monthBytes));

    s.remove("rules");
    s.beginWriteArray("rules");
    // With "Remember rules" off the rules last only for the running session.
    if (rememberRules) {
        int index = 0;
        for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
            const AppRule &rule = it.value();
            if (rule.isEmpty())
                continue;
            s.setArrayIndex(index++);
            s.setValue("app", it.key());
            s.setValue("dlLimit", rule.dlLimit);
            s.setValue("ulLimit", rule.ulLimit);
            s.setValue("blocked", rule.blocked);
            s.setValue("priority", rule.priority);
            s.setValue("dlKbps", rule.dlKbps);
            s.setValue("ulKbps", rule.ulKbps);
        }
    }
    s.endArray();

    s.sync();
    if (s.status() != QSettings::NoError) {
        reportStoreSave(*this, QStringLiteral("Settings are not saved: %1 cannot be written.")
                                   .arg(QDir::toNativeSeparators(s.fileName())));
        return;
    }
    reportStoreSave(*this, QString());
    if (readStoreFile(s.fileName(), last.file)) {
        last.path = s.fileName();
        last.values = values;
        last.known = true;
    }
}
