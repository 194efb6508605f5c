#pragma once

// Every stored setting and counter, declared once: its key in the store, its
// type, its default, the range it is clamped to on reading, and the field it
// fills. Loading, saving and the check for an unchanged store all walk the
// one table, so a setting added here is read, written and compared alike.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <variant>
#include <vector>

class QDataStream;
class QSettings;

// The values the store keeps between runs. The window holds them as its own
// members; anything else (tests, tools) may hold them too.
struct StoredSettings {
    StoredSettings(); // every field at its default of the table

    quint64 monthlyLimitBytes;
    int renewalDay;
    QString packageUnit;
    bool startMinimized;
    bool closeToTray;
    bool pauseOnLaunch;
    bool notificationsEnabled;
    int notify80;
    int notify95;
    bool compactMode;
    bool showSystemRow;
    bool rememberRules;
    bool miniWidgetEnabled;
    QString currentProfile;
    QString windowTitleText;
    QString accentColor;
    int refreshIntervalMs;
    int maxTableRows;
    int defaultLimitKbps;
    // The History page's range as last chosen, a HistoryRange (history/).
    int historyRange;
    // Calendar keys of the counters below. Their default is the day and
    // allowance period of the day of loading; until then they are empty.
    QString dayKey;
    QString monthKey;
    quint64 todayBytes;
    quint64 monthBytes;
    // The interfaces whose traffic counts, by the names the user sees; empty
    // means the automatic set (device-backed interfaces and modem links).
    QStringList countedInterfaces;
    // When the user last reset the usage counters (ms since the Unix epoch;
    // 0: never). Each application's day and period totals are read back from
    // the history at start, counting only what came after it.
    quint64 usageResetAt;
};

// One setting of type T. A field whose default depends on the day of loading
// gives `datedDefault`, which sees the fields loaded before it.
template <typename T> struct SettingField {
    const char *key;
    T StoredSettings::*member;
    T fallback;
    T low{}; // clamp range of integers; low == high: not clamped
    T high{};
    QString (*datedDefault)(const StoredSettings &, const QDate &) = nullptr;
    // A usage counter: it moves with the traffic on every tick, and the store
    // may hold it up to a minute behind (see SettingsStore).
    bool counter = false;
};

using SettingRow = std::variant<SettingField<bool>, SettingField<int>, SettingField<quint64>,
                                SettingField<QString>, SettingField<QStringList>>;

// The table, in the order of the store file.
const std::vector<SettingRow> &settingsTable();

// The key of a row.
const char *settingKey(const SettingRow &row);

// Every field of the table read from `store` (missing keys take their
// defaults, integers are clamped), with `today` for the dated defaults.
void readSettings(const QSettings &store, StoredSettings &values, const QDate &today);
// Every field of the table written to `store`, each with its stored type.
void writeSettings(QSettings &store, const StoredSettings &values);
// Every field of the table into `out`, to tell whether a save changes
// anything; without `withCounters`, every field but the usage counters.
void writeSettingsFingerprint(QDataStream &out, const StoredSettings &values,
                              bool withCounters = true);
