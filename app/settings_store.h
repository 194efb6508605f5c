#pragma once

// The settings store: the program's QSettings file, per user, in the native
// format. It holds the fields of the settings table and the rules.

#include "app/records.h"
#include "app/settings_table.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>

class QSettings;

class SettingsStore {
public:
    // Reads every field of the table, and every stored rule into `rules`
    // (rules already there and not stored are kept).
    void load(StoredSettings &values, QMap<QString, AppRule> &rules, const QDate &today) const;
    // Writes every field and, with `rememberRules`, every rule that is not
    // empty; without it no rule is stored. A save that would write what the
    // file already holds is skipped.
    void save(const StoredSettings &values, const QMap<QString, AppRule> &rules);
    // The save of a tick, `nowMs` being a monotonic clock: as save(), except
    // that a change of the usage counters alone reaches the file at most once
    // every counterSaveIntervalMs. Anything else that differs from what this
    // object last wrote (a setting, a rule, the day or period key at a
    // roll-over, a file someone else wrote) is written at once, counters with
    // it. Saving every tick would write and sync the file every second while
    // there is any traffic; a program killed outright loses at most this
    // interval of counted traffic, never a rule or a setting.
    void saveCountersWhenDue(const StoredSettings &values, const QMap<QString, AppRule> &rules,
                             qint64 nowMs);

    static constexpr qint64 counterSaveIntervalMs = 60000;
    // How long a save waits for the store's lock before it is skipped; while
    // saves are being skipped, each later one only tries once, so that a lock
    // that stays taken does not slow every tick down.
    static constexpr int storeLockWaitMs = 1000;

    // Why the latest write did not reach the file, for the user; empty once
    // a write went through. A write that did not is tried again by the next
    // save, whatever it holds.
    QString problem() const { return m_problem; }

private:
    // Whether the file still holds what this object wrote: known only for a
    // store file this object wrote itself and nobody has replaced since (same
    // file, size and time), so a store changed by anyone else is always
    // written over.
    struct FileIdentity {
        qint64 device = 0;
        qint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        bool operator==(const FileIdentity &other) const;
    };
    static bool readFileIdentity(const QString &path, FileIdentity &identity);
    // True when the file at `path` is still the one this object last wrote.
    bool holdsLastWrite(const QString &path) const;
    void write(QSettings &store, const StoredSettings &values, const QMap<QString, AppRule> &rules,
               const QByteArray &fingerprint);

    QString m_lastPath;
    QByteArray m_lastValues;
    QByteArray m_lastValuesBesideCounters; // the same without the counters
    // The clock at the last write; unknown (-1) after a save() until the
    // next saveCountersWhenDue, which takes its own time for it.
    qint64 m_lastWriteMs = -1;
    FileIdentity m_lastFile;
    bool m_lastKnown = false;
    QString m_problem;
};
