#pragma once

// The settings store: the program's QSettings file, per user, in the native
// format. It holds the fields of the settings table and the rules.

#include "app/records.h"
#include "app/settings_table.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QSettings>
#include <QString>

struct StoreJudgement;

class SettingsStore {
public:
    // The user's store in the native format: a file on Linux, the registry
    // on Windows.
    SettingsStore() = default;
    // The user's store in another format (tests use one that keeps the store
    // in memory, as the registry is no file).
    explicit SettingsStore(QSettings::Format format) : m_format(format) {}

    // Reads every field of the table, and every stored rule into `rules`
    // (rules already there and not stored are kept). A store file that
    // cannot be read cleanly (see store_salvage.h) is copied beside itself as
    // "<file>.damaged-<yyyyMMdd-HHmmss>", a name no later start reuses; what
    // its lines still hold is read, the user is told (takeNotice), and the
    // first save writes the file afresh with what was read. When the copy
    // cannot be made, nothing is saved in this run.
    void load(StoredSettings &values, QMap<QString, AppRule> &rules, const QDate &today);
    // Writes what differs from what this object last wrote: the fields of the
    // table when any of them changed, the rules when the stored rules
    // changed (with `rememberRules` every rule that is not empty, without it
    // none). A save that changes nothing writes nothing, on every platform.
    // The first save after a load, and any save after someone else replaced
    // the store file, writes everything.
    void save(const StoredSettings &values, const QMap<QString, AppRule> &rules);
    // The save of a tick, `nowMs` being a monotonic clock: as save(), except
    // that a change of the usage counters alone reaches the store at most once
    // every counterSaveIntervalMs. Anything else that differs from what this
    // object last wrote (a setting, a rule, the day or period key at a
    // roll-over, a file someone else wrote) is written at once, counters with
    // it. Saving every tick would write and sync the store every second while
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
    // A one-time message for the user about the last load (a damaged store
    // kept aside); empty when there is none or it was taken.
    QString takeNotice();

private:
    // The identity of the store file this object last wrote (same file, size
    // and time): a store file changed by anyone else is always written over.
    struct FileIdentity {
        qint64 device = 0;
        qint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        bool operator==(const FileIdentity &other) const;
    };
    // What a save would change.
    struct Changes {
        bool settings = true;
        bool settingsBesideCounters = true;
        bool rules = true;
        bool any() const { return settings || rules; }
    };
    QSettings open() const;
    // Whether the store is one plain file, whose identity tells whether
    // someone else wrote it.
    bool isPlainFile() const;
    static bool readFileIdentity(const QString &path, FileIdentity &identity);
    // True when the store is still as this object last wrote it, as far as
    // can be told: for a plain file, the file is still the one written.
    bool holdsLastWrite(const QString &path) const;
    Changes changesFrom(const QString &path, const StoredSettings &values,
                        const QMap<QString, AppRule> &rules);
    // A damaged store file, judged by its bytes: kept aside, read line by line.
    void loadDamaged(const QString &path, const StoreJudgement &judgement, StoredSettings &values,
                     QMap<QString, AppRule> &rules, const QDate &today);
    void write(QSettings &store, const StoredSettings &values, const QMap<QString, AppRule> &rules,
               const Changes &changes);

    QSettings::Format m_format = QSettings::NativeFormat;
    QString m_lastPath;
    QByteArray m_lastValues;
    QByteArray m_lastValuesBesideCounters; // the same without the counters
    // The rules as last stored (none without "Remember rules"). While the
    // window's map is not changed it shares this copy, which makes the check
    // of an unchanged tick cost nothing, however many rules there are.
    QMap<QString, AppRule> m_lastRules;
    // The clock at the last write; unknown (-1) after a save() until the
    // next saveCountersWhenDue, which takes its own time for it.
    qint64 m_lastWriteMs = -1;
    FileIdentity m_lastFile;
    bool m_lastKnown = false;
    // The next write starts the file afresh: it holds what QSettings made of
    // a damaged file.
    bool m_rewriteWhole = false;
    // A damaged file that could not be kept aside is never written over.
    bool m_heldBack = false;
    QString m_problem;
    QString m_notice;
};
