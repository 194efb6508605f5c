#include "app/settings_store.h"

#include "app/store_lock.h"
#include "app/store_salvage.h"
#include "app/stored_rules.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The settings fields in one byte string, to tell whether a save would change
// them; without `withCounters`, all of them but the usage counters.
QByteArray settingsFingerprint(const StoredSettings &values, bool withCounters) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeSettingsFingerprint(out, values, withCounters);
    return bytes;
}

// The rules a save stores: none while "Remember rules" is off.
QMap<QString, AppRule> storedRulesOf(const StoredSettings &values,
                                     const QMap<QString, AppRule> &rules) {
    return values.rememberRules ? rules : QMap<QString, AppRule>();
}

bool sameRule(const AppRule &a, const AppRule &b) {
    return a.dlLimit == b.dlLimit && a.ulLimit == b.ulLimit && a.blocked == b.blocked &&
           a.priority == b.priority && a.dlKbps == b.dlKbps && a.ulKbps == b.ulKbps;
}

// Whether two rule maps store the same rules (empty rules are not stored).
// A map not changed since it was copied shares its data with the copy.
bool sameStoredRules(const QMap<QString, AppRule> &a, const QMap<QString, AppRule> &b) {
    if (a.isSharedWith(b))
        return true;
    auto x = a.cbegin(), y = b.cbegin();
    for (;;) {
        while (x != a.cend() && x->isEmpty())
            ++x;
        while (y != b.cend() && y->isEmpty())
            ++y;
        if (x == a.cend() || y == b.cend())
            return x == a.cend() && y == b.cend();
        if (x.key() != y.key() || !sameRule(*x, *y))
            return false;
        ++x;
        ++y;
    }
}

// Copies a damaged store beside itself under a dated name that is not taken
// yet (QFile::copy never overwrites); empty when it cannot be copied.
QString keepDamagedCopy(const QString &path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; n < 100; ++n) {
        const QString copy = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(copy))
            continue;
        return QFile::copy(path, copy) ? copy : QString();
    }
    return {};
}

} // namespace

bool SettingsStore::FileIdentity::operator==(const FileIdentity &other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
}

QSettings SettingsStore::open() const {
    return QSettings(m_format, QSettings::UserScope, QStringLiteral("Kelvo"),
                     QStringLiteral("Kelvo Network Monitor"));
}

bool SettingsStore::isPlainFile() const {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return m_format == QSettings::NativeFormat || m_format == QSettings::IniFormat;
#else
    return m_format == QSettings::IniFormat;
#endif
}

bool SettingsStore::readFileIdentity(const QString &path, FileIdentity &identity) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    identity.device = static_cast<qint64>(st.st_dev);
    identity.inode = static_cast<qint64>(st.st_ino);
    identity.size = static_cast<qint64>(st.st_size);
    identity.modifiedSeconds = static_cast<qint64>(st.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<qint64>(st.st_mtim.tv_nsec);
    return true;
#else
    Q_UNUSED(path);
    Q_UNUSED(identity);
    return false;
#endif
}

void SettingsStore::load(StoredSettings &values, QMap<QString, AppRule> &rules,
                         const QDate &today) {
    // What was read may differ from the store (clamped values, defaults of
    // missing keys): the first save writes everything.
    m_lastKnown = false;
    m_rewriteWhole = false;
    m_heldBack = false;
    QSettings array = open();
    // An absent file is a first start, not a damaged one.
    if (isPlainFile() && QFileInfo::exists(array.fileName())) {
        const QStringList keys = array.allKeys();
        QFile file(array.fileName());
        StoreJudgement judgement;
        if (file.open(QIODevice::ReadOnly)) {
            judgement = judgeStoreFile(file.readAll(), array.status() == QSettings::NoError, keys);
        } else {
            judgement.damaged = true;
            judgement.reason = QStringLiteral("it cannot be read");
        }
        if (judgement.damaged) {
            loadDamaged(array.fileName(), judgement, values, rules, today);
            return;
        }
    }
    readSettings(array, values, today);
    readRules(SettingsRuleStore(array), rules, values.defaultLimitKbps);
}

void SettingsStore::loadDamaged(const QString &path, const StoreJudgement &judgement,
                                StoredSettings &values, QMap<QString, AppRule> &rules,
                                const QDate &today) {
    const QString kept = keepDamagedCopy(path);
    // QSettings reads the lines that read cleanly from a file of their own.
    QTemporaryFile salvaged;
    const bool recovered =
        salvaged.open() && salvaged.write(judgement.salvaged) >= 0 && salvaged.flush();
    if (recovered) {
        QSettings lines(salvaged.fileName(), QSettings::IniFormat);
        readSettings(lines, values, today);
        readRules(SettingsRuleStore(lines), rules, values.defaultLimitKbps);
    }
    const QString file = QDir::toNativeSeparators(path);
    const QString read = recovered ? QStringLiteral("%1 settings and %2 rules were read from it")
                                         .arg(judgement.settingKeys)
                                         .arg(judgement.ruleElements)
                                   : QStringLiteral("nothing could be read from it (no "
                                                    "temporary file could be written)");
    if (kept.isEmpty() || !recovered) {
        // Written over, it would hold less than the file: it stays as it is.
        const QString why = kept.isEmpty() ? QStringLiteral("could not be copied aside")
                                           : QStringLiteral("could not be read");
        m_heldBack = true;
        m_problem = QStringLiteral("Settings are not saved: %1 is damaged and %2, so it is "
                                   "left as it is.")
                        .arg(file, why);
        m_notice = QStringLiteral("The settings file %1 is damaged (%2); %3.%4 Nothing is saved "
                                  "in this run.")
                       .arg(file, judgement.reason, read,
                            kept.isEmpty() ? QStringLiteral(" It could not be copied aside.")
                                           : QStringLiteral(" A copy is kept as %1.")
                                                 .arg(QDir::toNativeSeparators(kept)));
        return;
    }
    m_rewriteWhole = true;
    m_notice = QStringLiteral("The settings file was damaged (%1) and is kept as %2; %3.")
                   .arg(judgement.reason, QDir::toNativeSeparators(kept), read);
}

QString SettingsStore::takeNotice() {
    QString notice;
    notice.swap(m_notice);
    return notice;
}

bool SettingsStore::holdsLastWrite(const QString &path) const {
    if (!m_lastKnown || m_lastPath != path)
        return false;
    if (!isPlainFile())
        return true;
    FileIdentity file;
    return readFileIdentity(path, file) && file == m_lastFile;
}

SettingsStore::Changes SettingsStore::changesFrom(const QString &path, const StoredSettings &values,
                                                  const QMap<QString, AppRule> &rules) {
    if (!holdsLastWrite(path))
        return {};
    Changes changes;
    changes.settings = settingsFingerprint(values, true) != m_lastValues;
    changes.settingsBesideCounters =
        changes.settings && settingsFingerprint(values, false) != m_lastValuesBesideCounters;
    const QMap<QString, AppRule> stored = storedRulesOf(values, rules);
    changes.rules = !sameStoredRules(stored, m_lastRules);
    // Equal but no longer shared (a rule looked up for writing and left as it
    // was): share again, so that the next check is cheap.
    if (!changes.rules)
        m_lastRules = stored;
    return changes;
}

void SettingsStore::save(const StoredSettings &values, const QMap<QString, AppRule> &rules) {
    QSettings s = open();
    const Changes changes = changesFrom(s.fileName(), values, rules);
    if (!changes.any())
        return;
    write(s, values, rules, changes);
    m_lastWriteMs = -1;
}

void SettingsStore::saveCountersWhenDue(const StoredSettings &values,
                                        const QMap<QString, AppRule> &rules, qint64 nowMs) {
    if (m_lastWriteMs < 0)
        m_lastWriteMs = nowMs;
    QSettings s = open();
    const Changes changes = changesFrom(s.fileName(), values, rules);
    if (!changes.any())
        return;
    const bool due = nowMs - m_lastWriteMs >= counterSaveIntervalMs;
    if (!due && !changes.rules && !changes.settingsBesideCounters)
        return;
    write(s, values, rules, changes);
    m_lastWriteMs = nowMs;
}

void SettingsStore::write(QSettings &s, const StoredSettings &values,
                          const QMap<QString, AppRule> &rules, const Changes &changes) {
    m_lastKnown = false;
    if (m_heldBack)
        return;
    // The save waits a little for the store's lock, never for good.
    const StoreLockState lock =
        prepareStoreLock(s.fileName(), m_problem.isEmpty() ? storeLockWaitMs : 0);
    if (!lock.free) {
        m_problem = lock.problem;
        return;
    }
    // Whatever QSettings made of a damaged file goes; the file is written
    // whole, in one replace, with what was read.
    const bool whole = m_rewriteWhole;
    if (whole)
        s.clear();
    // Only the part that changed: in the registry every value written is a
    // write of its own, and rules left alone cannot be lost by a crash.
    if (whole || changes.settings)
        writeSettings(s, values);
    const QMap<QString, AppRule> stored = storedRulesOf(values, rules);
    if (whole || changes.rules) {
        SettingsRuleStore ruleStore(s);
        writeRules(ruleStore, stored);
    }

    s.sync();
    if (s.status() != QSettings::NoError) {
        m_problem = QStringLiteral("Settings are not saved: %1 cannot be written.")
                        .arg(QDir::toNativeSeparators(s.fileName()));
        return;
    }
    m_problem.clear();
    m_rewriteWhole = false;
    if (isPlainFile() && !readFileIdentity(s.fileName(), m_lastFile))
        return;
    m_lastPath = s.fileName();
    m_lastValues = settingsFingerprint(values, true);
    m_lastValuesBesideCounters = settingsFingerprint(values, false);
    m_lastRules = stored;
    m_lastKnown = true;
}
