#include "app/settings_store.h"

#include "app/store_lock.h"
#include "app/stored_rules.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSettings>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QSettings openStore() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvo"),
                     QStringLiteral("Kelvo Network Monitor"));
}

// Everything save() writes, in one byte string, to tell whether a save would
// change the store; without `withCounters`, all of it but the usage counters.
QByteArray fingerprint(const StoredSettings &values, const QMap<QString, AppRule> &rules,
                       bool withCounters = true) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeSettingsFingerprint(out, values, withCounters);
    if (values.rememberRules) {
        for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
            const AppRule &rule = it.value();
            if (rule.isEmpty())
                continue;
            out << it.key() << rule.dlLimit << rule.ulLimit << rule.blocked << rule.priority
                << rule.dlKbps << rule.ulKbps;
        }
    }
    return bytes;
}

} // namespace

bool SettingsStore::FileIdentity::operator==(const FileIdentity &other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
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
    // Elsewhere the native store is not one file; every save writes.
    Q_UNUSED(path);
    Q_UNUSED(identity);
    return false;
#endif
}

void SettingsStore::load(StoredSettings &values, QMap<QString, AppRule> &rules,
                         const QDate &today) const {
    QSettings array = openStore();
    readSettings(array, values, today);

    readRules(SettingsRuleStore(array), rules, values.defaultLimitKbps);
}

bool SettingsStore::holdsLastWrite(const QString &path) const {
    FileIdentity file;
    return m_lastKnown && m_lastPath == path && readFileIdentity(path, file) && file == m_lastFile;
}

void SettingsStore::save(const StoredSettings &values, const QMap<QString, AppRule> &rules) {
    QSettings s = openStore();
    const QByteArray written = fingerprint(values, rules);
    if (m_lastValues == written && holdsLastWrite(s.fileName()))
        return;
    write(s, values, rules, written);
    m_lastWriteMs = -1;
}

void SettingsStore::saveCountersWhenDue(const StoredSettings &values,
                                        const QMap<QString, AppRule> &rules, qint64 nowMs) {
    if (m_lastWriteMs < 0)
        m_lastWriteMs = nowMs;
    QSettings s = openStore();
    const QByteArray written = fingerprint(values, rules);
    if (holdsLastWrite(s.fileName())) {
        if (m_lastValues == written)
            return;
        const bool due = nowMs - m_lastWriteMs >= counterSaveIntervalMs;
        if (!due && m_lastValuesBesideCounters == fingerprint(values, rules, false))
            return;
    }
    write(s, values, rules, written);
    m_lastWriteMs = nowMs;
}

void SettingsStore::write(QSettings &s, const StoredSettings &values,
                          const QMap<QString, AppRule> &rules, const QByteArray &written) {
    m_lastKnown = false;
    // The save waits a little for the store's lock, never for good.
    const StoreLockState lock =
        prepareStoreLock(s.fileName(), m_problem.isEmpty() ? storeLockWaitMs : 0);
    if (!lock.free) {
        m_problem = lock.problem;
        return;
    }
    writeSettings(s, values);

    // With "Remember rules" off the rules last only for the running session.
    SettingsRuleStore ruleStore(s);
    writeRules(ruleStore, values.rememberRules ? rules : QMap<QString, AppRule>());

    s.sync();
    if (s.status() != QSettings::NoError) {
        m_problem = QStringLiteral("Settings are not saved: %1 cannot be written.")
                        .arg(QDir::toNativeSeparators(s.fileName()));
        return;
    }
    m_problem.clear();
    if (readFileIdentity(s.fileName(), m_lastFile)) {
        m_lastPath = s.fileName();
        m_lastValues = written;
        m_lastValuesBesideCounters = fingerprint(values, rules, false);
        m_lastKnown = true;
    }
}
