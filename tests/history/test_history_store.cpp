// The history database: rows merge, writes are all-or-nothing, old detail
// expires, schemas move forward, and files that are not ours are moved aside.

#include "history/history_recorder.h"
#include "history/history_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the history store and the recorder above it against real SQLite files in a temporary
// folder. The first tests write batches straight into a store and read them back as sums, which
// shows merging, rollback, expiry bounds and reopening. The later ones go through the recorder,
// where record() only collects bytes and flush() writes them, pauses on failure and retries with
// what is still pending. Wall and monotonic time are passed in as plain numbers, so no test waits
// for a clock. The tests share only the temporary folder, which is replaced before each run.
const QDate day1(2026, 1, 10);
// A whole number of hours (29,400,000 / 60 = 490,000), which the hour sums of the expiry test rely
// on. It need not fall on day1, since the recorder is given the day and the minute separately.
constexpr qint64 minute1 = 29'400'000; // some minute in 2025

HistoryAddition row(HistoryResolution resolution, qint64 bucket, HistoryKind kind,
                    const QString &name, quint64 rx, quint64 tx) {
    return {resolution, bucket, kind, name, rx, tx};
}

// The pattern needs a dot after "sqlite", so neither the live database nor a file such as
// history.sqlite-journal is listed, only renamed copies.
QStringList asideFiles(const QString &dir) {
    return QDir(dir).entryList({QStringLiteral("history.sqlite.*")}, QDir::Files, QDir::Name);
}

} // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // The "data" folder does not exist in a fresh temporary folder. Opening the store has to
    // create it, and tests that plant a file first must call mkpath themselves.
    QString path() const { return dir->filePath(QStringLiteral("data/history.sqlite")); }

private slots:
    // QtTest calls this before every test function and every data row. Replacing the pointer also
    // deletes the previous folder with its files, so no database carries over.
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    void addsMergeIntoRowsAndNamesAreOnlyData() {
        HistoryStore store(path());
        QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
        // Names that would break any SQL text built from them.
        const QString evil = QStringLiteral("x'); DROP TABLE usage; --");
        // Holds a comma, double quotes and a line break, to show that a name comes back unchanged.
        const QString quoted = QStringLiteral("a,\"b\"\nc");
        QVERIFY(store.add({row(HistoryResolution::Day, 5, HistoryKind::Application, evil, 10, 1),
                           row(HistoryResolution::Day, 5, HistoryKind::Application, quoted, 7, 0),
                           row(HistoryResolution::Day, 5, HistoryKind::Interface, "eth0", 100, 20)},
                          {}));
        // Repeats the key of an earlier row (day 5, application, same name), so the bytes must be
        // added to it: 10 + 5 received and 1 + 4 sent. Day 6 for eth0 is a new key and becomes a
        // row of its own.
        QVERIFY(store.add({row(HistoryResolution::Day, 5, HistoryKind::Application, evil, 5, 4),
                           row(HistoryResolution::Day, 6, HistoryKind::Interface, "eth0", 1, 2)},
                          {}));
        const auto apps = store.nameTotals(HistoryResolution::Day, 0, 10, HistoryKind::Application);
        QCOMPARE(apps.size(), 2);
        // The larger total comes first: 20 bytes for this name against 7 for the quoted one.
        QCOMPARE(apps[0].name, evil);
        QCOMPARE(apps[0].rx, quint64(15));
        QCOMPARE(apps[0].tx, quint64(5));
        QCOMPARE(apps[1].name, quoted);
        const auto days = store.bucketTotals(HistoryResolution::Day, 0, 10, HistoryKind::Interface);
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].bucket, qint64(5));
        QCOMPARE(days[0].rx + days[0].tx, quint64(120));
        // The same name as an interface is a different row.
        QVERIFY(
            store.add({row(HistoryResolution::Day, 5, HistoryKind::Interface, evil, 1, 1)}, {}));
        // Both ends of the range are inclusive, so 5 to 5 means day 5 alone. The sum is 20 + 7 =
        // 27; the 2 bytes just added under the same name as an interface stay out.
        QCOMPARE(store.total(HistoryResolution::Day, 5, 5, HistoryKind::Application), quint64(27));
    }

    void aFailedWriteLeavesNothing() {
        HistoryStore store(path());
        QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
        QVERIFY(
            store.add({row(HistoryResolution::Day, 1, HistoryKind::Interface, "eth0", 5, 5)}, {}));
        // query_only makes every write fail at the statement, as a read-only
        // file does; the first row of the batch must not stay behind.
        QVERIFY(store.execute(QStringLiteral("PRAGMA query_only=ON")));
        // The first row has a key that already exists and the second brings a new name, so the
        // rollback has to undo an update as well as an insert.
        QVERIFY(!store.add({row(HistoryResolution::Day, 1, HistoryKind::Interface, "eth0", 1, 1),
                            row(HistoryResolution::Day, 2, HistoryKind::Interface, "wlan0", 1, 1)},
                           {}));
        QVERIFY(!store.errorText().isEmpty());
        QVERIFY(store.execute(QStringLiteral("PRAGMA query_only=OFF")));
        // Still the 5 + 5 from the first batch. 12 here would mean that the eth0 row of the failed
        // batch had been kept.
        QCOMPARE(store.total(HistoryResolution::Day, 0, 9, HistoryKind::Interface), quint64(10));
        // A name first seen in the failed batch is made again, not taken from
        // a cache that outlived the rollback.
        QVERIFY(
            store.add({row(HistoryResolution::Day, 2, HistoryKind::Interface, "wlan0", 3, 0)}, {}));
        QCOMPARE(store.total(HistoryResolution::Day, 2, 2, HistoryKind::Interface), quint64(3));
    }

    void expiredDetailIsRemovedDaysStay() {
        HistoryStore store(path());
        QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
        QVector<HistoryAddition> rows;
        for (qint64 b = 100; b < 110; ++b)
            for (HistoryResolution r :
                 {HistoryResolution::Minute, HistoryResolution::Hour, HistoryResolution::Day})
                rows.push_back(row(r, b, HistoryKind::Interface, "eth0", 1, 0));
        // The two bounds are the first minute bucket and the first hour bucket to keep. Of buckets
        // 100 to 109, minutes 105 to 109 stay (5 rows) and hours 108 and 109 stay (2 rows). Day
        // rows have no bound, so all 10 remain. The rows of the batch itself are subject to the
        // bounds too.
        QVERIFY(store.add(rows, {105, 108}));
        QCOMPARE(store.total(HistoryResolution::Minute, 0, 999, HistoryKind::Interface),
                 quint64(5));
        QCOMPARE(store.total(HistoryResolution::Hour, 0, 999, HistoryKind::Interface), quint64(2));
        QCOMPARE(store.total(HistoryResolution::Day, 0, 999, HistoryKind::Interface), quint64(10));
    }

    void dataSurvivesReopening() {
        {
            // The inner scope destroys the first store, so the second one reads what reached the
            // file and not anything held in memory.
            HistoryStore store(path());
            QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
            QVERIFY(store.add(
                {row(HistoryResolution::Hour, 9, HistoryKind::Application, "curl", 4, 6)}, {}));
        }
        HistoryStore again(path());
        QCOMPARE(again.open(), HistoryStore::OpenResult::Opened);
        QCOMPARE(again.total(HistoryResolution::Hour, 9, 9, HistoryKind::Application), quint64(10));
        QVERIFY(asideFiles(QFileInfo(path()).absolutePath()).isEmpty());
    }

    // An old file of version 0 (only the version table, as a first release
    // might have left it) is brought forward and then written.
    void olderSchemaIsMigratedNewerIsLeftAlone() {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "old");
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA application_id=1263294031"));
            QVERIFY(q.exec("CREATE TABLE schema_version(version INTEGER NOT NULL)"));
            QVERIFY(q.exec("INSERT INTO schema_version VALUES(0)"));
        }
        // Must come after the block above: Qt warns that a connection is still in use if it is
        // removed while a QSqlDatabase or QSqlQuery on it exists.
        QSqlDatabase::removeDatabase("old");
        {
            HistoryStore store(path());
            QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
            QVERIFY(
                store.add({row(HistoryResolution::Day, 1, HistoryKind::Interface, "e", 1, 0)}, {}));
            // Sets the version one above what this program knows. The store is then closed by the
            // end of the scope, so the next open meets the file as a newer program would have left
            // it.
            QVERIFY(store.execute(QStringLiteral("UPDATE schema_version SET version = %1")
                                      .arg(HistoryStore::schemaVersion() + 1)));
        }
        // A newer program's file is neither written nor moved aside.
        HistoryStore store(path());
        QCOMPARE(store.open(), HistoryStore::OpenResult::Failed);
        QVERIFY(store.errorText().contains("newer"));
        QVERIFY(asideFiles(QFileInfo(path()).absolutePath()).isEmpty());
    }

    void unusableFilesAreMovedAsideWithADate_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("label");
        QTest::newRow("text") << QByteArray("not a database at all\n").repeated(300)
                              << "unreadable";
        // The length of 16 takes in the literal's closing zero byte, because SQLite's file header
        // is these 15 characters and a zero. The start therefore looks genuine and the damage
        // begins only after it; with the 4080 bytes that follow, the file is 4096 bytes long.
        QByteArray header("SQLite format 3", 16);
        QTest::newRow("damaged header") << header + QByteArray(4080, '\xff') << "unreadable";
        // Empty content tells the test to build a valid SQLite database with an unrelated table,
        // instead of writing bytes.
        QTest::newRow("foreign database") << QByteArray() << "foreign";
    }
    void unusableFilesAreMovedAsideWithADate() {
        QFETCH(QByteArray, content);
        QFETCH(QString, label);
        const QString folder = QFileInfo(path()).absolutePath();
        QDir().mkpath(folder);
        if (content.isEmpty()) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "foreign");
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("CREATE TABLE songs(title TEXT)"));
            QVERIFY(q.exec("INSERT INTO songs VALUES('kept')"));
            // Lets go of the query's hold on the connection before it is closed. The db handle
            // itself ends with the block, ahead of removeDatabase below, which does nothing for
            // the rows that never added this connection.
            q = QSqlQuery();
            db.close();
        } else {
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QSqlDatabase::removeDatabase("foreign");
        // Taken before the recorder is given the path, so that the comparison at the end proves
        // the file was renamed with its bytes untouched.
        const QByteArray before = [&] {
            QFile f(path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        HistoryRecorder recorder(path());
        recorder.record(HistoryKind::Interface, "eth0", day1, minute1, 10, 20);
        QVERIFY(recorder.flush(day1, minute1));
        QVERIFY(!recorder.paused());
        const QString notice = recorder.takeNotice();
        QVERIFY2(notice.contains("moved aside"), qPrintable(notice));
        QVERIFY(recorder.takeNotice().isEmpty()); // told once
        QCOMPARE(recorder.store().total(HistoryResolution::Day, day1.toJulianDay(),
                                        day1.toJulianDay(), HistoryKind::Interface),
                 quint64(30));

        // The name carries the reason and then a stamp of eight and six digits. The label in the
        // pattern makes sure that a foreign database is not reported as unreadable, or the
        // reverse.
        const QStringList aside = asideFiles(folder).filter(
            QRegularExpression(QStringLiteral("^history\\.sqlite\\.%1-\\d{8}-\\d{6}$").arg(label)));
        QCOMPARE(aside.size(), 1);
        QVERIFY(notice.contains(aside.first()));
        QFile kept(QDir(folder).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
    }

    void aFolderThatCannotBeMadePausesAndRetries() {
        // A plain file where the data folder should be.
        QFile blocker(dir->filePath(QStringLiteral("data")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        HistoryRecorder recorder(path());
        recorder.record(HistoryKind::Interface, "eth0", day1, minute1, 10, 0);
        QVERIFY(!recorder.flush(day1, minute1));
        QVERIFY(recorder.paused());
        QVERIFY(recorder.pauseText().contains("History paused"));
        QVERIFY(recorder.takeNotice().isEmpty()); // nothing was moved aside
        QVERIFY(recorder.hasPending());

        // Only the obstacle is removed; nothing here creates the folder or reopens the store. The
        // next flush has to do both by itself and write the 10 bytes kept from the failed one
        // along with the new 5, giving 15.
        QVERIFY(QFile::remove(blocker.fileName()));
        recorder.record(HistoryKind::Interface, "eth0", day1, minute1 + 1, 5, 0);
        QVERIFY(recorder.flush(day1, minute1 + 1));
        QVERIFY(!recorder.paused());
        QVERIFY(recorder.pauseText().isEmpty());
        QCOMPARE(recorder.store().total(HistoryResolution::Day, 0, day1.toJulianDay(),
                                        HistoryKind::Interface),
                 quint64(15));
    }

    // Expired detail goes only as far as the monotonic clock confirms the
    // present: a wall clock set a year ahead, for one flush, keeps the real
    // minute and hour rows; time that passed on both clocks expires them.
    void expiryFollowsTheMonotonicClock_data() {
        QTest::addColumn<qint64>("wallMinutes");
        QTest::addColumn<qint64>("monotonicMinutes"); // -1: no monotonic clock given
        QTest::addColumn<quint64>("minutesKept");
        QTest::addColumn<quint64>("hoursKept");
        // In minutes, like the column it fills: 525,600.
        const qint64 year = 365 * 24 * 60;
        QTest::newRow("a year ahead on the wall clock alone")
            << year << qint64(1) << 600ULL << 600ULL;
        // Three days lies beyond the time minute rows are kept but within that of hour rows, so
        // this row tells the two limits apart.
        QTest::newRow("three days on both")
            << qint64(3 * 24 * 60) << qint64(3 * 24 * 60) << 0ULL << 600ULL;
        QTest::newRow("a year on both") << year << year << 0ULL << 0ULL;
        QTest::newRow("no monotonic clock: the wall clock decides")
            << year << qint64(-1) << 0ULL << 0ULL;
    }
    void expiryFollowsTheMonotonicClock() {
        QFETCH(qint64, wallMinutes);
        QFETCH(qint64, monotonicMinutes);
        QFETCH(quint64, minutesKept);
        QFETCH(quint64, hoursKept);
        HistoryRecorder recorder(path());
        const qint64 startMs = 5000000;
        // 600 minutes of one byte each, ending just before minute1: exactly ten whole hours,
        // buckets 489,990 to 489,999.
        for (qint64 m = minute1 - 600; m < minute1; ++m)
            recorder.record(HistoryKind::Interface, "eth0", day1, m, 1, 0);
        // Gives the recorder its first pair of clock readings, against which the second flush
        // measures how far each clock has moved. For the first data row the wall clock then gains
        // 525,600 minutes and the monotonic one a single minute.
        QVERIFY(recorder.flush(day1, minute1, monotonicMinutes < 0 ? -1 : startMs));
        const qint64 later = minute1 + wallMinutes;
        recorder.record(HistoryKind::Interface, "eth0", day1, later, 1, 0);
        QVERIFY(recorder.flush(day1, later,
                               monotonicMinutes < 0 ? -1 : startMs + monotonicMinutes * 60000));
        HistoryStore &store = recorder.store();
        QCOMPARE(store.total(HistoryResolution::Minute, 0, minute1, HistoryKind::Interface),
                 minutesKept);
        // Stops at the last full hour before minute1, so the byte recorded at the later time is
        // not counted.
        QCOMPARE(store.total(HistoryResolution::Hour, 0, minute1 / 60 - 1, HistoryKind::Interface),
                 hoursKept);
    }

    // A run that starts with the clock a year behind: once the clock is put
    // right and has held, the detail that is due expires, as it would have
    // at a start with the right clock.
    void expiryBelievesAClockPutRight() {
        // The 600 rows run from here to one minute short of minute1 - historyMinuteRetention, so
        // all of them are overdue once the clock reads minute1, but none is when they are written.
        const qint64 old = minute1 - historyMinuteRetention - 600;
        {
            HistoryRecorder earlier(path());
            for (qint64 m = old; m < old + 600; ++m)
                earlier.record(HistoryKind::Interface, "eth0", day1, m, 1, 0);
            QVERIFY(earlier.flush(day1, old + 600));
        }
        HistoryRecorder recorder(path());
        const qint64 year = 365 * 24 * 60;
        QVERIFY(recorder.flush(day1, minute1 - year, 0));
        // The wall clock jumps a year while the monotonic one moves a minute, so the new time is
        // not yet believed and the overdue rows must survive this flush.
        QVERIFY(recorder.flush(day1, minute1, 60000));
        HistoryStore &store = recorder.store();
        QCOMPARE(store.total(HistoryResolution::Minute, 0, minute1, HistoryKind::Interface),
                 600ULL);
        // Eleven minutes have now passed on both clocks since the correction (12 - 1 on the
        // monotonic one), which is enough for the corrected time to count.
        QVERIFY(recorder.flush(day1, minute1 + 11, 12 * 60000));
        QCOMPARE(store.total(HistoryResolution::Minute, 0, minute1, HistoryKind::Interface), 0ULL);
    }

    // SQLite's page limit fails a write exactly as a full disk does.
    void aFullDiskPausesAndNothingIsLost() {
        HistoryRecorder recorder(path());
        // Creates the database and its tables before the limit is set, so that the later failure
        // comes from writing rows and not from opening.
        QVERIFY(recorder.flush(day1, minute1));
        HistoryStore &store = recorder.store();
        // SQLite does not lower the limit below the file's present size, so this freezes the file
        // as it is: free space in existing pages can still be used, but no page can be added.
        QVERIFY(store.execute(QStringLiteral("PRAGMA max_page_count=1")));
        // Enough distinct names that the rows cannot fit into the pages already there; a handful
        // might be written without the file growing.
        for (int i = 0; i < 400; ++i)
            recorder.record(HistoryKind::Application, QStringLiteral("app-%1").arg(i), day1,
                            minute1, 1000, 1);
        QVERIFY(!recorder.flush(day1, minute1));
        QVERIFY(recorder.paused());
        QVERIFY2(recorder.pauseText().contains("full"), qPrintable(recorder.pauseText()));
        QVERIFY(store.execute(QStringLiteral("PRAGMA max_page_count=1000000")));
        // Nothing is recorded again, so the exact sums below (400 applications at 1000 + 1 bytes,
        // 400,400 in all) show that the failed batch was kept whole and written once, in the day
        // rows and in the minute rows.
        QVERIFY(recorder.flush(day1, minute1 + 1));
        QVERIFY(!recorder.paused());
        QCOMPARE(
            store.total(HistoryResolution::Day, 0, day1.toJulianDay(), HistoryKind::Application),
            quint64(400 * 1001));
        QCOMPARE(store.total(HistoryResolution::Minute, 0, minute1 + 10, HistoryKind::Application),
                 quint64(400 * 1001));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "test_history_store.moc"
