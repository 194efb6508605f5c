// A store that is not one plain file, as the Windows registry: whether a save
// writes cannot be told from the file, so it must follow from what changed.
// The store here is a QSettings format that keeps its values in memory and
// records every write.

#include "app/settings_store.h"
#include "temp_settings.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <functional>

namespace {

// What the format holds, and what each write changed in it.
QSettings::SettingsMap g_held;
QList<QStringList> g_writes;

bool readHeld(QIODevice &, QSettings::SettingsMap &map) {
    map = g_held;
    return true;
}

bool writeHeld(QIODevice &device, const QSettings::SettingsMap &map) {
    QStringList changed;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!g_held.contains(it.key()) || g_held.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = g_held.cbegin(); it != g_held.cend(); ++it)
        if (!map.contains(it.key()))
            changed << QStringLiteral("-") + it.key();
    g_writes << changed;
    g_held = map;
    // QSettings reads only a file that is not empty: a mark of this write.
    device.write(QByteArray::number(g_writes.size()));
    return true;
}

QSettings::Format memoryFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("kelvomemory"), readHeld, writeHeld);
    return format;
}

// The file QSettings keeps beside the values tells nothing of them, as the
// registry has no file at all: it is given a new time before every save, so
// that nothing can be judged by it.
void shuffleFileTime() {
    static qint64 seconds = 1000000000;
    const QString path = QSettings(memoryFormat(), QSettings::UserScope, QStringLiteral("Kelvo"),
                                   QStringLiteral("Kelvo Network Monitor"))
                             .fileName();
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::fromSecsSinceEpoch(++seconds),
                         QFileDevice::FileModificationTime);
}

void tickSave(SettingsStore &store, const StoredSettings &values,
              const QMap<QString, AppRule> &rules, qint64 nowMs) {
    shuffleFileTime();
    store.saveCountersWhenDue(values, rules, nowMs);
}

void save(SettingsStore &store, const StoredSettings &values, const QMap<QString, AppRule> &rules) {
    shuffleFileTime();
    store.save(values, rules);
}

using Change = std::function<void(StoredSettings &, QMap<QString, AppRule> &)>;

QMap<QString, AppRule> someRules() {
    QMap<QString, AppRule> rules;
    rules[QStringLiteral("a.exe")].blocked = true;
    rules[QStringLiteral("b.exe")].dlKbps = 40;
    return rules;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class StoreNotAFileTest : public QObject {
    Q_OBJECT

    TempSettings *folder = nullptr;

private slots:
    void init() {
        folder = new TempSettings;
        QSettings::setPath(memoryFormat(), QSettings::UserScope, folder->dir());
        g_held.clear();
        g_writes.clear();
    }
    void cleanup() {
        delete folder;
        folder = nullptr;
    }

    // After a first save, one change and a tick's save (`due`: the counters'
    // minute is up). The keys each write changed, or no write at all.
    void writesOnlyWhatChanged_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("due");
        QTest::addColumn<QStringList>("written");
        const Change nothing = [](StoredSettings &, QMap<QString, AppRule> &) {};
        QTest::newRow("nothing") << nothing << false << QStringList{};
        QTest::newRow("nothing, minute up") << nothing << true << QStringList{};
        QTest::newRow("a rule looked up, left as it was")
            << Change([](StoredSettings &, QMap<QString, AppRule> &r) {
                   r[QStringLiteral("a.exe")].blocked = true;
               })
            << false << QStringList{};
        QTest::newRow("an empty rule added")
            << Change([](StoredSettings &, QMap<QString, AppRule> &r) { r[QStringLiteral("c")]; })
            << false << QStringList{};
        const Change traffic = [](StoredSettings &v, QMap<QString, AppRule> &) {
            v.todayBytes += 1000;
        };
        QTest::newRow("counters, minute not up") << traffic << false << QStringList{};
        QTest::newRow("counters, minute up") << traffic << true << QStringList{"todayBytes"};
        QTest::newRow("a setting")
            << Change([](StoredSettings &v, QMap<QString, AppRule> &) { v.notify80 = 70; }) << false
            << QStringList{"notify80"};
        QTest::newRow("a rule's field") << Change([](StoredSettings &, QMap<QString, AppRule> &r) {
            r[QStringLiteral("b.exe")].dlKbps = 41;
        }) << false << QStringList{"rules/2/dlKbps"};
        QTest::newRow("rules forgotten")
            << Change([](StoredSettings &v, QMap<QString, AppRule> &) { v.rememberRules = false; })
            << false << QStringList{"rememberRules",     "rules/size",        "-rules/1/app",
                                    "-rules/1/blocked",  "-rules/1/dlKbps",   "-rules/1/dlLimit",
                                    "-rules/1/priority", "-rules/1/ulKbps",   "-rules/1/ulLimit",
                                    "-rules/2/app",      "-rules/2/blocked",  "-rules/2/dlKbps",
                                    "-rules/2/dlLimit",  "-rules/2/priority", "-rules/2/ulKbps",
                                    "-rules/2/ulLimit"};
    }
    void writesOnlyWhatChanged() {
        QFETCH(Change, change);
        QFETCH(bool, due);
        QFETCH(QStringList, written);
        SettingsStore store(memoryFormat());
        StoredSettings values;
        QMap<QString, AppRule> rules = someRules();
        store.load(values, rules, QDate(2026, 3, 4));
        tickSave(store, values, rules, 0);
        QCOMPARE(g_writes.size(), 1);
        QCOMPARE(g_held.value(QStringLiteral("rules/size")).toInt(), 2);
        // Ticks with nothing changed write nothing.
        tickSave(store, values, rules, 1000);
        save(store, values, rules);
        QCOMPARE(g_writes.size(), 1);

        change(values, rules);
        const qint64 now = due ? 1000 + SettingsStore::counterSaveIntervalMs : 2000;
        tickSave(store, values, rules, now);
        if (written.isEmpty()) {
            QCOMPARE(g_writes.size(), 1);
        } else {
            QCOMPARE(g_writes.size(), 2);
            QStringList changed = g_writes.last();
            changed.sort();
            written.sort();
            QCOMPARE(changed, written);
        }
        // And the next tick, with nothing more changed, writes nothing.
        const int writes = int(g_writes.size());
        tickSave(store, values, rules, now + 1000);
        QCOMPARE(int(g_writes.size()), writes);
    }

    // A new object (a new start) writes everything once, whatever it read.
    void aLoadIsFollowedByOneWholeWrite() {
        {
            SettingsStore store(memoryFormat());
            StoredSettings values;
            QMap<QString, AppRule> rules = someRules();
            save(store, values, rules);
        }
        SettingsStore store(memoryFormat());
        StoredSettings values;
        QMap<QString, AppRule> rules;
        store.load(values, rules, QDate(2026, 3, 4));
        QCOMPARE(rules.size(), 2);
        g_writes.clear();
        save(store, values, rules);
        save(store, values, rules);
        QCOMPARE(g_writes.size(), 1);
    }
};

QTEST_GUILESS_MAIN(StoreNotAFileTest)
#include "test_store_not_a_file.moc"
