// When saveSettings writes the store file: a save whose values are already in
// the file, as this program last wrote it, leaves the file alone; any change
// of a value, and any change of the file by someone else, makes it write.
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {

// Opens the store anew on each call. QSettings cannot be copied; returning it works because the
// object is constructed directly in the caller's variable.
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvo"),
                     QStringLiteral("Kelvo Network Monitor"));
}

// The identity of the store file: QSettings replaces the file on every write.
struct FileState {
    // Zero stands for a file that could not be examined, see fileState.
    ino_t inode = 0;
    timespec modified{};
    // Both parts count: a file rewritten in place keeps its inode and shows only a new time, while
    // a replaced file normally gets another inode even if the clock has not visibly advanced.
    bool operator==(const FileState &o) const {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// When stat fails, the state stays all zero, so two missing files compare equal. A caller that
// needs the file to exist must check the inode as well.
FileState fileState(const QString &path) {
    struct stat st {};
    FileState state;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        state.inode = st.st_ino;
        state.modified = st.st_mtim;
    }
    return state;
}

using Change = std::function<void(SonderiWindow &)>;
using Check = std::function<bool(QSettings &)>;

} // namespace

// Lets the function types travel through QTest columns, which hold their values as metatypes.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Check)

class SettingsWritesTest : public FreshEnvironmentTest {
    Q_OBJECT

private slots:

    void unchangedSaveLeavesTheFileAlone() {
        SonderiWindow w(fake->source());
        w.rules["a.exe"].blocked = true;
        w.saveSettings();
        const FileState written = fileState(settings->storePath());
        // Without this check, a first save that wrote nothing would pass: both states would be
        // zero and so equal.
        QVERIFY(written.inode != 0);
        w.saveSettings();
        w.saveSettings();
        QVERIFY(fileState(settings->storePath()) == written);
    }

    void changedValuesAreWritten_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Check>("check");
        QTest::newRow("a counter")
            << Change([](SonderiWindow &w) { w.todayBytes = 12345; })
            << Check([](QSettings &s) { return s.value("todayBytes").toULongLong() == 12345; });
        QTest::newRow("the day key")
            << Change([](SonderiWindow &w) { w.dayKey = "2030-01-02"; })
            << Check([](QSettings &s) { return s.value("dayKey").toString() == "2030-01-02"; });
        // QSettings numbers array entries from 1, so with a.exe as the first entry the added b.exe
        // is expected at rules/2.
        QTest::newRow("a rule added")
            << Change([](SonderiWindow &w) { w.rules["b.exe"].ulLimit = true; })
            << Check([](QSettings &s) {
                   return s.value("rules/size").toInt() == 2 &&
                          s.value("rules/2/app").toString() == "b.exe";
               });
        QTest::newRow("a rule's field")
            << Change([](SonderiWindow &w) { w.rules["a.exe"].dlKbps = 77; })
            << Check([](QSettings &s) { return s.value("rules/1/dlKbps").toInt() == 77; });
        // Blocking was the only thing set on this rule. Once cleared, the rule holds nothing worth
        // storing, and the size must drop from 1 to 0.
        QTest::newRow("a rule emptied")
            << Change([](SonderiWindow &w) { w.rules["a.exe"].blocked = false; })
            << Check([](QSettings &s) { return s.value("rules/size").toInt() == 0; });
        QTest::newRow("rules forgotten")
            << Change([](SonderiWindow &w) { w.rememberRules = false; }) << Check([](QSettings &s) {
                   return !s.value("rememberRules").toBool() && s.value("rules/size").toInt() == 0;
               });
    }
    void changedValuesAreWritten() {
        QFETCH(Change, change);
        QFETCH(Check, check);
        SonderiWindow w(fake->source());
        w.rules["a.exe"].blocked = true;
        // Puts the starting values in the file, so that the next save has to notice the change
        // rather than being a first write.
        w.saveSettings();
        change(w);
        w.saveSettings();
        QSettings s = store();
        QVERIFY(check(s));
    }

    // After a save, the store is changed behind the window's back; the next
    // save, with nothing changed in the window, must write its values again.
    void storeChangedByOthersIsWrittenOver_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("another writer changed a value") << 0;
        QTest::newRow("file removed") << 1;
        QTest::newRow("file overwritten in place") << 2;
    }
    void storeChangedByOthersIsWrittenOver() {
        QFETCH(int, how);
        SonderiWindow w(fake->source());
        w.todayBytes = 4242;
        w.saveSettings();
        if (how == 0) {
            QSettings other = store();
            other.setValue("todayBytes", 1);
            other.sync();
        } else if (how == 1) {
            QVERIFY(QFile::remove(settings->storePath()));
        } else {
            // Truncating keeps the same inode, unlike the replacement QSettings makes. The file is
            // closed at the end of this block, which flushes the text before the window saves
            // again.
            QFile file(settings->storePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[General]\ntodayBytes=1\n");
        }
        w.saveSettings();
        QSettings s = store();
        QCOMPARE(s.value("todayBytes").toULongLong(), 4242ULL);
        // The overwritten file held only todayBytes and the removed one nothing, and a missing key
        // would read as false. True therefore shows that the save wrote the other values too, not
        // just the counter.
        QCOMPARE(s.value("closeToTray").toBool(), true);
    }
};

QTEST_MAIN(SettingsWritesTest)
#include "test_settings_writes.moc"
