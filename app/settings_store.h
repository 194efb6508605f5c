#pragma once

// The settings store: the program's QSettings file, per user, in the native
// format. It holds the fields of the settings table and the rules.

#include "app/records.h"
#include "app/settings_table.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>

class SettingsStore {
public:
    // Reads every field of the table, and every stored rule into `rules`
    // (rules already there and not stored are kept).
    void load(StoredSettings &values, QMap<QString, AppRule> &rules, const QDate &today) const;
    // Writes every field and, with `rememberRules`, every rule that is not
    // empty; without it no rule is stored. A save that would write what the
    // file already holds is skipped.
    void save(const StoredSettings &values, const QMap<QString, AppRule> &rules);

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

    QString m_lastPath;
    QByteArray m_lastValues;
    FileIdentity m_lastFile;
    bool m_lastKnown = false;
};
