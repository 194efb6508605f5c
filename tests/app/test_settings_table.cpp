// Every setting of the table, changed in turn on its own: the change must
// reach the store file and come back on the next load. A field left out of
// loading, saving or the check for an unchanged store fails its row.
#include "app/settings_store.h"
#include "temp_settings.h"

#include <QSet>
#include <QTest>

#include <functional>

namespace {

using Get = std::function<QVariant(const StoredSettings &)>;
using Set = std::function<void(StoredSettings &, const QVariant &)>;

// One stored setting. Both tests run off these rows; Get and Set wrap the member's own type in a
// QVariant, so one test body handles numbers, flags, text and lists alike.
struct Row {
    const char *key;
    QVariant defaultValue; // after loading an empty store on `loadDay`
    QVariant changed;
    Get get;
    Set set;
};

// A fixed day makes the defaults of dayKey and monthKey predictable: loading an empty store on it
// gives "2031-03-09" and "2031-03".
const QDate loadDay(2031, 3, 9);

// Expands to two initialisers parted by a comma, which fill get and set, the last two fields of a
// Row. The type given must be the member's own, because x.value<type>() yields a default value
// when the QVariant cannot be converted.
#define FIELD(member, type)                                                                        \
    Get([](const StoredSettings &v) { return QVariant::fromValue(v.member); }),                    \
        Set([](StoredSettings &v, const QVariant &x) { v.member = x.value<type>(); })

const QVector<Row> &rows() {
    // Built once and returned by reference, so a row keeps its address between calls; the last
    // loop of the read-back test compares addresses and relies on this.
    static const QVector<Row> all = {
        {"monthlyLimitBytes", 107374182400ULL, 5000000000123ULL, FIELD(monthlyLimitBytes, quint64)},
        {"renewalDay", 1, 17, FIELD(renewalDay, int)},
        {"packageUnit", "GB", "MB", FIELD(packageUnit, QString)},
        {"startMinimized", false, true, FIELD(startMinimized, bool)},
        {"closeToTray", true, false, FIELD(closeToTray, bool)},
        {"pauseOnLaunch", false, true, FIELD(pauseOnLaunch, bool)},
        {"notificationsEnabled", true, false, FIELD(notificationsEnabled, bool)},
        {"notify80", 80, 70, FIELD(notify80, int)},
        {"notify95", 95, 90, FIELD(notify95, int)},
        {"compactMode", false, true, FIELD(compactMode, bool)},
        {"showSystemRow", true, false, FIELD(showSystemRow, bool)},
        {"rememberRules", true, false, FIELD(rememberRules, bool)},
        {"miniWidgetEnabled", false, true, FIELD(miniWidgetEnabled, bool)},
        {"currentProfile", "Balanced", "Gaming", FIELD(currentProfile, QString)},
        {"windowTitleText", "Kelvo Network Monitor", "My monitor", FIELD(windowTitleText, QString)},
        {"accentColor", "Green", "Purple", FIELD(accentColor, QString)},
        {"refreshIntervalMs", 1000, 2500, FIELD(refreshIntervalMs, int)},
        {"maxTableRows", 100, 250, FIELD(maxTableRows, int)},
        {"defaultLimitKbps", 5, 640, FIELD(defaultLimitKbps, int)},
        {"historyRange", 1, 2, FIELD(historyRange, int)},
        {"dayKey", "2031-03-09", "2031-03-08", FIELD(dayKey, QString)},
        {"monthKey", "2031-03", "2031-02", FIELD(monthKey, QString)},
        {"todayBytes", 0ULL, 123456789ULL, FIELD(todayBytes, quint64)},
        {"monthBytes", 0ULL, 9876543210ULL, FIELD(monthBytes, quint64)},
        {"countedInterfaces", QStringList{}, QStringList{"enp3s0", "wwan0"},
         FIELD(countedInterfaces, QStringList)},
        {"usageResetAt", 0ULL, 1781234567890ULL, FIELD(usageResetAt, quint64)},
    };
    return all;
}

} // namespace

class SettingsTableTest : public QObject {
    Q_OBJECT

private slots:

    void everyStoredKeyHasATestRow() {
        QSet<QString> tableKeys, testKeys;
        for (const SettingRow &row : settingsTable())
            tableKeys.insert(QString::fromLatin1(settingKey(row)));
        for (const Row &row : rows())
            testKeys.insert(QString::fromLatin1(row.key));
        // Equal sets are needed in both directions: a setting without a row fails here, and so
        // does a row whose key the settings table lacks.
        QCOMPARE(tableKeys, testKeys);
    }

    void eachSettingIsWrittenAndReadBack_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < rows().size(); ++i)
            QTest::newRow(rows()[i].key) << i;
    }
    void eachSettingIsWrittenAndReadBack() {
        QFETCH(int, index);
        const Row &row = rows()[index];
        // Declared before the store, so it is destroyed after it.
        TempSettings folder;
        QMap<QString, AppRule> rules;

        SettingsStore store;
        StoredSettings values;
        store.load(values, rules, loadDay);
        QCOMPARE(row.get(values), row.defaultValue);
        // The first save writes everything; the second must notice the change.
        store.save(values, rules);
        // This is the only difference between the two saves. If the store's comparison missed this
        // field, the second save would be skipped and the file would keep the default.
        row.set(values, row.changed);
        store.save(values, rules);

        // Compared as text because an ini file hands its values back as strings: the number 17
        // returns as "17" and true as "true".
        QCOMPARE(kelvoStore().value(QLatin1String(row.key)).toString(), row.changed.toString());
        StoredSettings reloaded;
        // A new store object and a new StoredSettings, so the changed value can only have come
        // from what was saved.
        SettingsStore().load(reloaded, rules, loadDay);
        QCOMPARE(row.get(reloaded), row.changed);
        // Nothing else moved.
        for (const Row &other : rows())
            if (&other != &row)
                QCOMPARE(other.get(reloaded), other.defaultValue);
    }
};

QTEST_GUILESS_MAIN(SettingsTableTest)
#include "test_settings_table.moc"
