/*
 * Tests how SonderiWindow loads its settings and writes them back with saveSettings(), from an
 * empty store through odd values to damaged files. Most tests first put a store on disk, by way of
 * kelvoStore() or as raw bytes at storePath(), then build a window and read its fields. Tests that
 * save then reopen the store or build another window, which shows what really reached the file.
 * The damaged stores are variants of `writtenStore`, so their tests expect the same counters and
 * rules.
 */
#include "app/sonderi_window.h"
#include "app/store_salvage.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A store the program wrote, with counters and two rules.
const QByteArray writtenStore = "[General]\n"
                                "todayBytes=123456\n"
                                "monthBytes=9876543210\n"
                                "packageUnit=MB\n"
                                "dayKey=2026-03-04\n"
                                "monthKey=2026-03\n"
                                "\n"
                                "[rules]\n"
                                "1\\app=firefox\n"
                                "1\\blocked=true\n"
                                "2\\app=curl\n"
                                "2\\dlLimit=true\n"
                                "2\\dlKbps=30\n"
                                "size=2\n";

// Gives `writtenStore` with one kind of damage, numbered as in the rows of
// aDamagedStoreIsKeptAndRead_data(); anything but 0, 1 and 2 gives UTF-16.
QByteArray damaged(int how) {
    QByteArray bytes = writtenStore;
    switch (how) {
    case 0:
        // The newline at index 100 splits the junk into lines of 100 and 923 characters, both
        // ahead of [General].
        return QByteArray(1024, 'x').replace(100, 1, "\n") + "\n" + bytes;
    case 1:
        // The length is spelled out, three NULs and the seven characters of "[rules]", because a
        // byte array made from the bare literal would end at the first NUL.
        return bytes.replace("[rules]", QByteArray("\0\0\0[rules]", 10));
    case 2:
        return bytes.replace("packageUnit=MB", "packageUnit=\"MB");
    default: {
        const QString text = QString::fromUtf8(bytes);
        // FF FE is the byte order mark of little-endian UTF-16. Each unit of the string takes two
        // bytes, hence size() * 2.
        return QByteArray("\xff\xfe", 2) +
               QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    }
    }
}

// The names come without their folder, so callers join them to the store's folder before opening
// one. The wildcard stands for the part of the name that a test cannot know beforehand.
QStringList damagedCopies(const QString &store) {
    const QFileInfo info(store);
    return info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

// A file that cannot be opened reads as empty, so comparing it with the expected, non-empty bytes
// fails.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    // QFile does not create missing folders, and a test may write its store before anything has
    // made the settings folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failure here marks the test as failed but returns only from this helper; the calling test
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// The tests count on starting without a store: one asserts that the file does not exist, and
// others expect defaults for the keys they do not set. A store left over from an earlier test
// would break them.
class SettingsStoreTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> freshWindow() {
        // Each window reads the store as it is at that moment, so a second call after a save plays
        // the part of a restart.
        return std::make_unique<SonderiWindow>(fake->source());
    }

private slots:

    void emptyStoreGivesDefaults() {
        auto w = freshWindow();
        // 100 GiB, which is 100 * 1024 * 1024 * 1024 bytes.
        QCOMPARE(w->monthlyLimitBytes, 107374182400ULL);
        QCOMPARE(w->renewalDay, 1);
        QCOMPARE(w->packageUnit, QStringLiteral("GB"));
        QCOMPARE(w->closeToTray, true);
        QCOMPARE(w->notify80, 80);
        QCOMPARE(w->notify95, 95);
        QCOMPARE(w->showSystemRow, true);
        QCOMPARE(w->currentProfile, QStringLiteral("Balanced"));
        QCOMPARE(w->windowTitleText, QStringLiteral("Kelvo Network Monitor"));
        QCOMPARE(w->refreshIntervalMs, 1000);
        QCOMPARE(w->maxTableRows, 100);
        QCOMPARE(w->defaultLimitKbps, 5);
        QCOMPARE(w->dayKey, QDate::currentDate().toString(Qt::ISODate));
        // With renewal day 1 the allowance period is the calendar month, so its key is this year
        // and month.
        QCOMPARE(w->monthKey, QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
        QVERIFY(w->rules.isEmpty());
        QCOMPARE(w->refreshTimer->interval(), 1000);
    }

    // One stored value of one key, and what the loaded field holds.
    void clampsAndConversions_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        // The upper bound is 28, a day that every month has.
        QTest::newRow("renewal day above range") << "renewalDay" << QVariant(31) << 28;
        QTest::newRow("renewal day zero") << "renewalDay" << QVariant(0) << 1;
        QTest::newRow("refresh too fast") << "refreshIntervalMs" << QVariant(100) << 250;
        QTest::newRow("refresh too slow") << "refreshIntervalMs" << QVariant(20000) << 10000;
        QTest::newRow("critical below range") << "notify95" << QVariant(1) << 2;
        QTest::newRow("warning above range") << "notify80" << QVariant(100) << 99;
        // Text that is not a number ends at the lower bound of 10, as a 0 would, and not at the
        // default of 100.
        QTest::newRow("max rows not a number") << "maxTableRows" << QVariant("lots") << 10;
        QTest::newRow("max rows in range") << "maxTableRows" << QVariant(250) << 250;
        QTest::newRow("limit above range") << "defaultLimitKbps" << QVariant(999999) << 100000;
        QTest::newRow("limit negative") << "defaultLimitKbps" << QVariant(-3) << 1;
    }
    void clampsAndConversions() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // value out before the window loads.
        kelvoStore().setValue(key, stored);
        auto w = freshWindow();
        // Gathers the fields by key so that one body serves every row. A key missing here would
        // give 0, which no row expects, so a row with a new key needs an entry here too.
        const QMap<QString, int> loaded{
            {"renewalDay", w->renewalDay},     {"refreshIntervalMs", w->refreshIntervalMs},
            {"notify80", w->notify80},         {"notify95", w->notify95},
            {"maxTableRows", w->maxTableRows}, {"defaultLimitKbps", w->defaultLimitKbps}};
        QCOMPARE(loaded.value(key), expected);
    }

    void timerStartsWithTheClampedInterval() {
        kelvoStore().setValue("refreshIntervalMs", 100);
        auto w = freshWindow();
        // The stored 100 is raised to 250, and the timer has to be given that figure, not the
        // stored one.
        QCOMPARE(w->refreshTimer->interval(), 250);
    }

    void garbageCountersLoadAsZero() {
        {
            // The inner block ends this object's life, which flushes the values before the window
            // reads them.
            QSettings s = kelvoStore();
            s.setValue("monthBytes", "not a number");
            s.setValue("todayBytes", "-12");
            s.setValue("monthlyLimitBytes", 5000);
        }
        auto w = freshWindow();
        QCOMPARE(w->monthBytes, 0ULL);
        // The counters are unsigned: "-12" must become 0 and not wrap round to a huge number. The
        // valid limit stored beside the bad values still loads.
        QCOMPARE(w->todayBytes, 0ULL);
        QCOMPARE(w->monthlyLimitBytes, 5000ULL);
    }

    void rulesElements() {
        {
            QSettings s = kelvoStore();
            s.setValue("defaultLimitKbps", 42);
            // No size is passed, so endArray() stores one worked out from the highest index used:
            // 5 for the indices 0 to 4.
            s.beginWriteArray("rules");
            s.setArrayIndex(0);
            s.setValue("app", "");
            s.setValue("blocked", true);
            s.setArrayIndex(1);
            s.setValue("app", "only-name.exe");
            s.setArrayIndex(2);
            s.setValue("app", "twice.exe");
            s.setValue("blocked", true);
            s.setValue("priority", "High");
            s.setArrayIndex(3);
            s.setValue("app", "twice.exe");
            s.setValue("dlLimit", true);
            s.setValue("dlKbps", 300);
            s.setValue("priority", "Turbo");
            s.setArrayIndex(4);
            s.setValue("blocked", true); // no "app" key at all
            s.endArray();
        }
        auto w = freshWindow();
        // Five elements leave two rules: index 0 has an empty name, index 4 has none, and indices
        // 2 and 3 share theirs.
        QCOMPARE(w->rules.keys(), QStringList({"only-name.exe", "twice.exe"}));

        const AppRule bare = w->rules.value("only-name.exe");
        QVERIFY(!bare.dlLimit && !bare.ulLimit && !bare.blocked);
        QCOMPARE(bare.priority, QStringLiteral("Normal"));
        QCOMPARE(bare.dlKbps, 42); // the loaded default limit, not the built-in 5
        QCOMPARE(bare.ulKbps, 42);

        // The later element wins completely.
        const AppRule later = w->rules.value("twice.exe");
        // Had the two elements been merged, `blocked` from index 2 would still be set here.
        QVERIFY(later.dlLimit && !later.blocked);
        QCOMPARE(later.priority, QStringLiteral("Turbo"));
        QCOMPARE(later.dlKbps, 300);
        QCOMPARE(later.ulKbps, 42);

        // The bare rule is no longer empty: it is saved back with its figures.
        w->saveSettings();
        QSettings s = kelvoStore();
        QCOMPARE(s.beginReadArray("rules"), 2);
        s.setArrayIndex(0);
        QCOMPARE(s.value("app").toString(), QStringLiteral("only-name.exe"));
        QCOMPARE(s.value("dlKbps").toInt(), 42);
        s.endArray();
    }

    void saveSkipsEmptyRulesWithoutGaps() {
        auto w = freshWindow();
        w->rules["a.exe"].blocked = true;
        // operator[] inserts a default rule merely by naming the key.
        w->rules["b.exe"];                     // default rule: not stored
        w->rules["c.exe"].priority = "Normal"; // still default
        w->rules["d.exe"].dlKbps = 5;          // only a figure: stored
        w->rules["e.exe"].priority = "normal"; // other case: not the default
        w->rules["f.exe"].ulKbps = -4;         // negative figure counts as unset
        w->saveSettings();

        QSettings s = kelvoStore();
        const int count = s.beginReadArray("rules");
        QStringList stored;
        for (int i = 0; i < count; ++i) {
            s.setArrayIndex(i);
            stored << s.value("app").toString();
        }
        s.endArray();
        // Stored elements are numbered by their own count: a, d and e are the first, fourth and
        // fifth rules but fill places 1, 2 and 3. Numbering by position in the map would leave
        // holes at the skipped rules.
        QCOMPARE(stored, QStringList({"a.exe", "d.exe", "e.exe"}));
        // Array layout: numbered elements and a size.
        QCOMPARE(s.value("rules/size").toInt(), 3);
        // QSettings numbers array elements from 1 in its keys, while setArrayIndex() counts from
        // 0, so index 0 is found under rules/1.
        QCOMPARE(s.value("rules/1/app").toString(), QStringLiteral("a.exe"));
    }

    void saveRewritesTheWholeRulesArray() {
        auto w = freshWindow();
        w->rules["a.exe"].blocked = true;
        w->rules["b.exe"].blocked = true;
        w->saveSettings();
        w->rules.remove("a.exe");
        w->saveSettings();
        QSettings s = kelvoStore();
        QCOMPARE(s.value("rules/size").toInt(), 1);
        // b.exe has moved up to rules/1. Storing the smaller size alone would leave its old keys
        // under rules/2 in the file.
        QVERIFY(!s.contains("rules/2/app"));
    }

    void roundTrip() {
        {
            auto w = freshWindow();
            // 5 TiB, or 5497558138880 bytes. Like the two counters below, it needs more than 32
            // bits, so a narrower conversion on the way would change it.
            w->monthlyLimitBytes = 5ULL << 40;
            w->renewalDay = 15;
            w->packageUnit = "MB";
            w->startMinimized = true;
            w->closeToTray = false;
            w->notificationsEnabled = false;
            w->notify80 = 70;
            w->notify95 = 90;
            w->compactMode = true;
            w->showSystemRow = false;
            w->miniWidgetEnabled = false;
            w->currentProfile = "Strict";
            w->windowTitleText = "My monitor";
            w->accentColor = "Coral";
            w->refreshIntervalMs = 750;
            w->maxTableRows = 160;
            w->defaultLimitKbps = 256;
            w->dayKey = "2026-01-02";
            w->monthKey = "2026-01";
            w->todayBytes = 123456789012ULL;
            w->monthBytes = 0xFFFFFFFFFFFFULL;
            AppRule &r = w->rules["Browser.exe"];
            r.dlLimit = true;
            r.ulLimit = true;
            r.dlKbps = 300;
            r.ulKbps = 7;
            r.priority = "Low";
            // Differs from the rule above only in case. Both must come back as rules of their own,
            // which keys compared without regard to case would not allow.
            w->rules["browser.exe"].blocked = true;
            w->saveSettings();
        }
        auto w = freshWindow();
        QCOMPARE(w->monthlyLimitBytes, 5ULL << 40);
        QCOMPARE(w->renewalDay, 15);
        QCOMPARE(w->packageUnit, QStringLiteral("MB"));
        QCOMPARE(w->startMinimized, true);
        QCOMPARE(w->closeToTray, false);
        QCOMPARE(w->notificationsEnabled, false);
        QCOMPARE(w->notify80, 70);
        QCOMPARE(w->notify95, 90);
        QCOMPARE(w->compactMode, true);
        QCOMPARE(w->showSystemRow, false);
        QCOMPARE(w->currentProfile, QStringLiteral("Strict"));
        QCOMPARE(w->windowTitleText, QStringLiteral("My monitor"));
        QCOMPARE(w->accentColor, QStringLiteral("Coral"));
        QCOMPARE(w->refreshIntervalMs, 750);
        QCOMPARE(w->maxTableRows, 160);
        QCOMPARE(w->defaultLimitKbps, 256);
        // The keys come back as stored, not as today's, and the counters keep their values:
        // loading by itself starts no new day or period.
        QCOMPARE(w->dayKey, QStringLiteral("2026-01-02"));
        QCOMPARE(w->monthKey, QStringLiteral("2026-01"));
        QCOMPARE(w->todayBytes, 123456789012ULL);
        QCOMPARE(w->monthBytes, 0xFFFFFFFFFFFFULL);
        QCOMPARE(w->rules.size(), 2);
        const AppRule r = w->rules.value("Browser.exe");
        QVERIFY(r.dlLimit && r.ulLimit && !r.blocked);
        QCOMPARE(r.dlKbps, 300);
        QCOMPARE(r.ulKbps, 7);
        QCOMPARE(r.priority, QStringLiteral("Low"));
        QVERIFY(w->rules.value("browser.exe").blocked);
    }

    void forgettingRulesStoresNone() {
        {
            auto w = freshWindow();
            w->rules["a.exe"].blocked = true;
            w->saveSettings();
            // The save before this one has put the rule into the file, so the next save must take
            // it out, not merely refrain from adding it.
            w->rememberRules = false;
            w->saveSettings();
            QVERIFY(w->rules.contains("a.exe")); // kept for the running session
        }
        auto w = freshWindow();
        QCOMPARE(w->rememberRules, false);
        QVERIFY(w->rules.isEmpty());
    }

    // A damaged store: the file is kept as it was under a dated name, what
    // its lines hold is loaded, the user is told, and the first save writes
    // a clean store with the counters and rules that were read. The next
    // start finds nothing wrong and makes no copy.
    void aDamagedStoreIsKeptAndRead_data() {
        // `how` is the number that damaged() takes, so the rows and its cases must stay in step.
        QTest::addColumn<int>("how");
        QTest::newRow("1 KB of junk before the first section") << 0;
        QTest::newRow("three NUL bytes before [rules]") << 1;
        QTest::newRow("an unterminated quote") << 2;
        QTest::newRow("UTF-16") << 3;
    }
    void aDamagedStoreIsKeptAndRead() {
        QFETCH(int, how);
        const QString store = settings->storePath();
        const QByteArray bytes = damaged(how);
        writeFile(store, bytes);
        {
            auto w = freshWindow();
            QCOMPARE(w->todayBytes, 123456ULL);
            QCOMPARE(w->monthBytes, 9876543210ULL);
            QCOMPARE(w->rules.keys(), QStringList({"curl", "firefox"}));
            QVERIFY(w->rules.value("firefox").blocked);
            QCOMPARE(w->rules.value("curl").dlKbps, 30);
            // The unterminated value is the one thing lost.
            QCOMPARE(w->packageUnit, QString(how == 2 ? "GB" : "MB"));

            const QStringList copies = damagedCopies(store);
            QCOMPARE(copies.size(), 1);
            // The copy must hold the damaged bytes exactly, not a repaired form of them.
            QCOMPARE(contents(QFileInfo(store).dir().filePath(copies.first())), bytes);
            QVERIFY2(w->toastLabel->text().contains(copies.first()),
                     qPrintable(w->toastLabel->text()));
            QVERIFY(w->statusLabel->text().contains("damaged"));

            // The raised counter tells the rewritten store from the first one: the next window
            // must load 123457, where the damaged file gave 123456.
            w->todayBytes += 1;
            w->saveSettings();
        }
        const QByteArray rewritten = contents(store);
        {
            QSettings s = kelvoStore();
            // Judges the rewritten file by its raw bytes together with the status and keys
            // QSettings gets from it, so that a failure can print the reason.
            const StoreJudgement judgement =
                judgeStoreFile(rewritten, s.status() == QSettings::NoError, s.allKeys());
            QVERIFY2(!judgement.damaged, qPrintable(judgement.reason));
        }
        auto w = freshWindow();
        QCOMPARE(w->todayBytes, 123457ULL);
        QCOMPARE(w->monthBytes, 9876543210ULL);
        QCOMPARE(w->rules.size(), 2);
        // Still the one copy from the first start: loading the rewritten store has added none.
        QCOMPARE(damagedCopies(store).size(), 1);
        QVERIFY(!w->toastLabel->text().contains("damaged"));
    }

    // A file cut short loses its last line, the rules' size, which QSettings
    // writes after every element: the elements that are there are still the
    // user's rules, and the first save must not write them away.
    void aStoreCutShortKeepsItsRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("before the size line") << writtenStore.left(writtenStore.indexOf("size="));
        // Leaves "siz" as the last line, a key cut off before its equals sign.
        QTest::newRow("inside the size line")
            << writtenStore.left(writtenStore.indexOf("size=") + 3);
    }
    void aStoreCutShortKeepsItsRules() {
        QFETCH(QByteArray, bytes);
        writeFile(settings->storePath(), bytes);
        {
            auto w = freshWindow();
            QCOMPARE(w->todayBytes, 123456ULL);
            // Without a stored size, beginReadArray() reports 0 elements, so these rules load only
            // if the numbered elements themselves are looked for.
            QCOMPARE(w->rules.keys(), QStringList({"curl", "firefox"}));
            QVERIFY(w->rules.value("firefox").blocked);
            QCOMPARE(w->rules.value("curl").dlKbps, 30);
            w->todayBytes += 1;
            w->saveSettings();
        }
        auto w = freshWindow();
        // 123457 shows that the save did go through, so the rules checked next come from the
        // rewritten file and not from the cut one.
        QCOMPARE(w->todayBytes, 123457ULL);
        QCOMPARE(w->rules.keys(), QStringList({"curl", "firefox"}));
    }

    // The damaged file is kept aside, but its lines cannot be read (no
    // temporary file can be made for them): the user is told that nothing
    // was read, not what the lines would have given, and the file is left
    // as it is.
    void aDamagedStoreThatCannotBeReadIsLeftAlone() {
        const QString store = settings->storePath();
        const QByteArray bytes = damaged(1);
        writeFile(store, bytes);
        // A temporary folder that is a file: nothing can be made below it.
        const QString notAFolder = settings->dir() + QStringLiteral("/not-a-folder");
        writeFile(notAFolder, "x");
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
        auto w = freshWindow();
        // TMPDIR is put back before the first check, because a failing check returns at once and
        // would leave later tests with the unusable folder. The window has to be built before this
        // line, while the variable still points at the file.
        qputenv("TMPDIR", tmp);
        // qgetenv() gives an empty array for an unset variable too, so an empty value is taken as
        // unset and the variable is removed.
        if (tmp.isEmpty())
            qunsetenv("TMPDIR");
        QCOMPARE(w->rules.size(), 0);
        QCOMPARE(damagedCopies(store).size(), 1);
        const QString told = w->toastLabel->text();
        // The three checks on the message belong together: it must say that nothing could be read
        // and must not also carry the wording of a successful reading.
        QVERIFY2(told.contains("nothing could be read"), qPrintable(told));
        QVERIFY2(!told.contains("rules were read"), qPrintable(told));
        QVERIFY2(!told.contains("copied aside"), qPrintable(told));
        QVERIFY2(w->storeSaveProblem.contains("could not be read"),
                 qPrintable(w->storeSaveProblem));
        // Gives the save something new to write. Unchanged bytes afterwards then mean that the
        // save was held back, not that it wrote the same values again.
        w->todayBytes += 1;
        w->saveSettings();
        QCOMPARE(contents(store), bytes);
    }

    // Each damaged start keeps its own copy; none is written over.
    void everyDamagedStartKeepsItsOwnCopy() {
        const QString store = settings->storePath();
        QByteArray first = damaged(1);
        writeFile(store, first);
        // Building a window and dropping it at once is enough to get a copy; no save is asked for.
        freshWindow();
        QByteArray second = damaged(2);
        writeFile(store, second);
        freshWindow();
        const QStringList copies = damagedCopies(store);
        // The two starts follow each other within moments, so the names of the copies must differ
        // even when their dates do not.
        QCOMPARE(copies.size(), 2);
        QStringList held;
        for (const QString &copy : copies)
            held << QString::fromLatin1(contents(QFileInfo(store).dir().filePath(copy)).toHex());
        // Both lists are sorted because the order of the copies' names need not be the order in
        // which they were made. Hex keeps bytes such as NUL visible when a comparison fails.
        held.sort();
        QStringList expected{QString::fromLatin1(first.toHex()),
                             QString::fromLatin1(second.toHex())};
        expected.sort();
        QCOMPARE(held, expected);
    }

    // A first start (no file) and a clean file are not damaged.
    void anAbsentOrCleanStoreIsNotDamaged() {
        const QString store = settings->storePath();
        QVERIFY(!QFile::exists(store));
        {
            auto w = freshWindow();
            QVERIFY(!w->toastLabel->text().contains("damaged"));
            w->saveSettings();
        }
        // The unaltered bytes that damaged() starts from must pass as undamaged, or the tests
        // above would prove nothing about the damage it adds.
        writeFile(store, writtenStore);
        auto w = freshWindow();
        QCOMPARE(w->todayBytes, 123456ULL);
        QVERIFY(damagedCopies(store).isEmpty());
        QVERIFY(!w->toastLabel->text().contains("damaged"));
    }

    void renewalDayDefinesTheDefaultPeriod() {
        kelvoStore().setValue("renewalDay", 28);
        auto w = std::make_unique<SonderiWindow>(fake->source());
        const QDate today = QDate::currentDate();
        // The expected key comes from the program's own function, so this checks that the loaded
        // renewal day reaches it, not the period arithmetic itself.
        QCOMPARE(w->monthKey, allowancePeriodKey(today, 28));
    }
};

// The tests build real widgets, which need the application object that QTEST_MAIN creates.
QTEST_MAIN(SettingsStoreTest)
#include "test_settings_store.moc"
