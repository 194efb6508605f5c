// Figures the History page derives: allowance periods, the forecast, CSV
// quoting, the rows a range covers, and the present-only rule of the
// recorder when the clock moves.

#include "app/lossless_names.h"
#include "history/allowance_period.h"
#include "history/history_recorder.h"
#include "history/history_view.h"
#include "history/rate_history.h"
#include "history/usage_csv.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

constexpr quint64 GB = 1024ULL * 1024 * 1024;

namespace {

// Sets the zone for the whole process. The tzset() call is needed because localtime_r() need not
// look at TZ again by itself, and local times could otherwise still follow the zone set before.
void setZone(const QByteArray &zone) {
    qputenv("TZ", zone);
    tzset();
}

} // namespace

// The time zone is the only state these tests share. Those that need a store or a recorder create
// it in a temporary folder of their own, so they can run singly or in any order.
class HistoryFiguresTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setZone("Europe/Berlin"); }
    // QTest calls this after every data row, also after a failed one, so a zone set by
    // lastDayStartsInLocalTime() does not reach the next test.
    void cleanup() { setZone("Europe/Berlin"); }

    // Both ends of a period are inclusive: the end is the day before the next renewal. The rows
    // for 14 and 15 March stand on either side of a renewal on the 15th, so they fall into
    // neighbouring periods.
    void periods_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("renewalDay");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::newRow("first of month")
            << QDate(2026, 3, 1) << 1 << QDate(2026, 3, 1) << QDate(2026, 3, 31);
        QTest::newRow("before renewal")
            << QDate(2026, 3, 14) << 15 << QDate(2026, 2, 15) << QDate(2026, 3, 14);
        QTest::newRow("renewal day")
            << QDate(2026, 3, 15) << 15 << QDate(2026, 3, 15) << QDate(2026, 4, 14);
        QTest::newRow("across new year")
            << QDate(2026, 1, 3) << 20 << QDate(2025, 12, 20) << QDate(2026, 1, 19);
        // A renewal day of 31 counts as 28, a day that every month has. 28 February therefore
        // opens a new period instead of being the last days of the one before.
        QTest::newRow("day clamped to 28")
            << QDate(2026, 2, 28) << 31 << QDate(2026, 2, 28) << QDate(2026, 3, 27);
    }
    void periods() {
        QFETCH(QDate, date);
        QFETCH(int, renewalDay);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QCOMPARE(allowancePeriodStart(date, renewalDay), start);
        QCOMPARE(allowancePeriodEnd(date, renewalDay), end);
    }

    // The renewal day is 15 throughout, which makes the period 31 days long. The projection is the
    // use so far, divided by the time gone and multiplied by the whole period: 60 GB in 10 days
    // gives 186 GB. At 6 GB a day, 100 GB lasts 16.7 days, which ends on 31 December.
    void forecast_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<quint64>("used");
        QTest::addColumn<quint64>("allowance");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("runsOut");
        // 15 December to 14 January; 10 days gone at midnight of the 25th.
        QTest::newRow("over the allowance")
            << QDateTime(QDate(2025, 12, 25), QTime(0, 0)) << 60 * GB << 100 * GB
            << "At this pace: 186 GB of 100 GB by 14 January" << QDate(2025, 12, 31);
        // Time within the day counts as well: 21 GB in 10.5 days is 2 GB a day, or 62 GB. That
        // stays below the allowance, so the run-out date is null.
        QTest::newRow("within the allowance")
            << QDateTime(QDate(2025, 12, 25), QTime(12, 0)) << 21 * GB << 100 * GB
            << "At this pace: 62 GB of 100 GB by 14 January" << QDate();
        // Once the allowance is used up, the run-out date is the present day, not the earlier day
        // on which the limit was passed.
        QTest::newRow("already used up")
            << QDateTime(QDate(2026, 1, 2), QTime(8, 0)) << 120 * GB << 100 * GB
            << "At this pace: 203 GB of 100 GB by 14 January" << QDate(2026, 1, 2);
        // Five minutes are counted as a full hour, or a small burst would give a wild forecast. 50
        // MB an hour over 744 hours is 36 GB; the bare pace of five minutes would give about 436
        // GB.
        QTest::newRow("first minutes of a period")
            << QDateTime(QDate(2025, 12, 15), QTime(0, 5)) << quint64(50 * 1024 * 1024) << 100 * GB
            << "At this pace: 36 GB of 100 GB by 14 January" << QDate();
        // An allowance of 0 means there is none: the text leaves out the "of" part and no run-out
        // date is given.
        QTest::newRow("no allowance")
            << QDateTime(QDate(2025, 12, 25), QTime(0, 0)) << 3 * GB << quint64(0)
            << "At this pace: 9.3 GB by 14 January" << QDate();
    }
    void forecast() {
        QFETCH(QDateTime, now);
        QFETCH(quint64, used);
        QFETCH(quint64, allowance);
        QFETCH(QString, text);
        QFETCH(QDate, runsOut);
        const AllowanceForecast f = forecastAllowance(used, now, 15, allowance);
        QCOMPARE(forecastText(f), text);
        QCOMPARE(f.runsOut, runsOut);
        QVERIFY(f.projected >= used);
    }

    void csvQuoting_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "firefox"
                               << "firefox";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        QTest::newRow("quotes") << "say \"hi\""
                                << "\"say \"\"hi\"\"\"";
        QTest::newRow("newline") << "two\nlines"
                                 << "\"two\nlines\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        // Spreadsheets may run a field that starts with "=" as a formula, so an apostrophe goes in
        // front of it. The outer quotes come from the quotes inside the field; "@cmd" below gets
        // the apostrophe alone.
        QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("at sign") << "@cmd"
                                 << "'@cmd";
        QTest::newRow("empty") << ""
                               << "";
    }
    void csvQuoting() {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QCOMPARE(csvField(field), written);
        QCOMPARE(csvDocument({{field, "1"}}), (written + ",1\r\n").toUtf8());
    }

    // Two names that are not UTF-8 stay two in the file: each as its bytes.
    void csvKeepsTheBytesOfNames() {
        // Neither 0xff nor 0xfe can occur in UTF-8, so plain decoding would turn both into the
        // same replacement character. The first name also holds a comma, to show that quoting
        // leaves the odd byte as it is.
        QCOMPARE(csvDocument({{nameFromBytes(QByteArray("app\xff,")), "1"},
                              {nameFromBytes(QByteArray("app\xfe")), "2"}}),
                 QByteArray("\"app\xff,\",1\r\napp\xfe,2\r\n"));
    }

    // The present decides where bytes go: a clock set back makes earlier
    // stamps "the future", which are merged into the present rows; a clock
    // set forward writes ahead and later ticks land in the right rows again.
    void clockChangesKeepSumsAndNeverWriteAhead() {
        QTemporaryDir dir;
        HistoryRecorder recorder(dir.filePath("history.sqlite"));
        const QDate d(2026, 1, 10);
        // Minutes are counted from the epoch. Starting at noon keeps both m + 1 and m - 300, which
        // is 07:00, within the same local day.
        const qint64 m = QDateTime(d, QTime(12, 0)).toSecsSinceEpoch() / 60;
        recorder.record(HistoryKind::Interface, "eth0", d, m, 100, 0);
        QVERIFY(recorder.flush(d, m));
        // Set forward a day: recorded there, then set back before the flush.
        recorder.record(HistoryKind::Interface, "eth0", d.addDays(1), m + 1440, 40, 0);
        recorder.record(HistoryKind::Interface, "eth0", d, m + 1, 2, 0);
        // The present given to flush() decides, not the stamp given to record(): the 40 bytes
        // stamped for tomorrow join the 2 of today, which makes 100 + 40 + 2 = 142.
        QVERIFY(recorder.flush(d, m + 1));
        HistoryStore &s = recorder.store();
        const qint64 jd = d.toJulianDay();
        QCOMPARE(s.total(HistoryResolution::Day, jd, jd, HistoryKind::Interface), quint64(142));
        QCOMPARE(s.total(HistoryResolution::Day, jd + 1, jd + 9, HistoryKind::Interface),
                 quint64(0));
        QCOMPARE(s.total(HistoryResolution::Minute, m + 2, m + 9999, HistoryKind::Interface),
                 quint64(0));
        QCOMPARE(s.total(HistoryResolution::Hour, m / 60 + 1, m / 60 + 999, HistoryKind::Interface),
                 quint64(0));
        // Set back by hours: bytes go into the earlier present, nothing is lost.
        recorder.record(HistoryKind::Interface, "eth0", d, m - 300, 8, 0);
        QVERIFY(recorder.flush(d, m - 300));
        QCOMPARE(s.total(HistoryResolution::Day, jd, jd, HistoryKind::Interface), quint64(150));
        // The same sum must come out at each resolution, so that moving bytes between rows neither
        // drops nor doubles any. The upper bound only has to lie beyond every row; for hours it is
        // far larger than needed.
        QCOMPARE(s.total(HistoryResolution::Minute, 0, m + 9999, HistoryKind::Interface),
                 quint64(150));
        QCOMPARE(s.total(HistoryResolution::Hour, 0, m + 9999, HistoryKind::Interface),
                 quint64(150));
    }

    void rangesGroupRowsIntoBars() {
        QTemporaryDir dir;
        HistoryStore store(dir.filePath("h.sqlite"));
        QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
        const QDate today(2026, 1, 5); // period 20 December .. 19 January
        QVector<HistoryAddition> rows;
        // Each day row carries one byte of upload, so the totals below are one higher per row than
        // the downloads: 99 + 1 + 100 + 1 = 201 for 20 December.
        auto day = [&](const QDate &d, HistoryKind k, const QString &n, quint64 rx) {
            rows.push_back({HistoryResolution::Day, d.toJulianDay(), k, n, rx, 1});
        };
        day(QDate(2025, 12, 19), HistoryKind::Interface, "eth0", 1000); // previous period
        day(QDate(2025, 12, 20), HistoryKind::Interface, "eth0", 99);
        day(QDate(2025, 12, 20), HistoryKind::Interface, "wlan0", 100);
        day(today, HistoryKind::Interface, "eth0", 299);
        day(today, HistoryKind::Application, "firefox", 149);
        day(today, HistoryKind::Application, "a,\"b\"", 49);
        // The twelfth period, counting the present one, starts on 20 January 2025. This row lies
        // one day earlier and must be missing from the twelve-month total.
        day(QDate(2025, 1, 19), HistoryKind::Interface, "eth0", 7); // before the 12th period back
        const QDateTime now(today, QTime(10, 30));
        const qint64 hour = now.toSecsSinceEpoch() / 3600;
        rows.push_back({HistoryResolution::Hour, hour, HistoryKind::Interface, "eth0", 10, 0});
        rows.push_back({HistoryResolution::Hour, hour - 23, HistoryKind::Interface, "eth0", 5, 0});
        // The last 24 hours are the present hour and the 23 before it, so this row is just outside
        // while the one above is the first bar.
        rows.push_back({HistoryResolution::Hour, hour - 24, HistoryKind::Interface, "eth0", 9, 0});
        QVERIFY(store.add(rows, {}));

        HistoryViewRequest request{HistoryRange::ThisPeriod, now, today, 20};
        HistoryView period = loadHistoryView(store, request);
        QCOMPARE(period.bars.size(), 31);
        QCOMPARE(period.bars[0].total(), quint64(201));
        // Bar 0 is 20 December, so bar 16 is 5 January, the present day.
        QCOMPARE(period.bars[16].total(), quint64(300));
        QCOMPARE(period.bars[16].label, QString("5"));
        QCOMPARE(period.currentBar, 16);
        QVERIFY(period.bars[17].future);
        // Only interface rows make up the total, 201 + 300. Application rows describe the same
        // traffic again and would count it twice; they are listed apart, with their share taken of
        // this total.
        QCOMPARE(period.totalBytes, quint64(501));
        QCOMPARE(period.apps.size(), 2);
        QCOMPARE(period.apps[0].name, QString("firefox"));
        QCOMPARE(period.apps[0].share, 150.0 / 501.0);

        request.range = HistoryRange::Last12Months;
        HistoryView months = loadHistoryView(store, request);
        QCOMPARE(months.bars.size(), 12);
        QCOMPARE(months.bars.last().total(), quint64(501));
        // The bar before the last is the period that ended on 19 December, with its single row of
        // 1000 + 1 bytes.
        QCOMPARE(months.bars[10].total(), quint64(1001));
        QCOMPARE(months.totalBytes, quint64(1502));

        request.range = HistoryRange::Last24Hours;
        HistoryView hours = loadHistoryView(store, request);
        QCOMPARE(hours.bars.size(), 24);
        QCOMPARE(hours.bars.first().total(), quint64(5));
        QCOMPARE(hours.bars.last().total(), quint64(10));
        QCOMPARE(hours.bars.last().label, QString("10"));

        request.range = HistoryRange::ThisPeriod;
        const QByteArray csv = historyCsv(store, request);
        // Rows are sorted by day, then interfaces before applications, then by name. Days without
        // traffic give no line, and the hour rows stay out of an export by day.
        QCOMPARE(csv, QByteArray("Start,Kind,Name,Download bytes,Upload bytes\r\n"
                                 "2025-12-20,interface,eth0,99,1\r\n"
                                 "2025-12-20,interface,wlan0,100,1\r\n"
                                 "2026-01-05,interface,eth0,299,1\r\n"
                                 "2026-01-05,application,\"a,\"\"b\"\"\",49,1\r\n"
                                 "2026-01-05,application,firefox,149,1\r\n"));
    }

    // Each hour of the last 24 is exported with its local start and offset,
    // so that no two read alike, and the bar's title gives its local start.
    void lastDayStartsInLocalTime_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("hoursBack"); // of the bar looked at, from the present one
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("title");
        // This is 12:30 in Berlin, after the change at 01:00 UTC. Eleven hours back is 00:00 UTC,
        // or 02:00 at +02:00; ten hours back is 01:00 UTC, which is 02:00 again at +01:00. The
        // titles need the offset to tell the two apart.
        const QDateTime fallBack(QDate(2026, 10, 25), QTime(11, 30), Qt::UTC);
        QTest::newRow("the clocks go back: the first 02:00")
            << QByteArray("Europe/Berlin") << fallBack << 11 << "2026-10-25T02:00:00+02:00"
            << "Sun 25 October, 02:00 (UTC+02:00)";
        QTest::newRow("the clocks go back: the second 02:00")
            << QByteArray("Europe/Berlin") << fallBack << 10 << "2026-10-25T02:00:00+01:00"
            << "Sun 25 October, 02:00 (UTC+01:00)";
        QTest::newRow("no offset")
            << QByteArray("Europe/London") << QDateTime(QDate(2026, 1, 5), QTime(12, 30), Qt::UTC)
            << 0 << "2026-01-05T12:00:00+00:00"
            << "Mon 5 January, 12:00";
        // Bars are whole hours since the epoch, so here they start at half past. At 07:15 UTC the
        // bar began at 07:00 UTC, which is 12:30 local time.
        QTest::newRow("half an hour ahead")
            << QByteArray("Asia/Kolkata") << QDateTime(QDate(2026, 3, 10), QTime(7, 15), Qt::UTC)
            << 0 << "2026-03-10T12:30:00+05:30"
            << "Tue 10 March, 12:30";
        QTest::newRow("half an hour behind")
            << QByteArray("America/St_Johns") << QDateTime(QDate(2026, 1, 5), QTime(15, 0), Qt::UTC)
            << 0 << "2026-01-05T11:30:00-03:30"
            << "Mon 5 January, 11:30";
    }
    void lastDayStartsInLocalTime() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(int, hoursBack);
        QFETCH(QString, start);
        QFETCH(QString, title);
        setZone(zone);
        QTemporaryDir dir;
        HistoryStore store(dir.filePath("h.sqlite"));
        QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
        const qint64 nowHour = now.toSecsSinceEpoch() / 3600;
        QVector<HistoryAddition> rows;
        // Every hour gets its own byte count, from 77 for the oldest to 100 for the present one,
        // so a line also proves which hour it belongs to.
        for (qint64 h = nowHour - 23; h <= nowHour; ++h)
            rows.push_back({HistoryResolution::Hour, h, HistoryKind::Interface, "eth0",
                            quint64(h - nowHour + 100), 0});
        QVERIFY(store.add(rows, {}));
        const HistoryViewRequest request{HistoryRange::Last24Hours, now.toLocalTime(),
                                         now.toLocalTime().date(), 1};
        QList<QByteArray> lines = historyCsv(store, request).split('\n');
        lines.removeFirst(); // the header
        // Splitting at the newline leaves an empty piece after the last line and a carriage return
        // at the end of each, which is why the expected line ends in "\r".
        lines.removeAll(QByteArray());
        QCOMPARE(lines.size(), 24);
        QSet<QByteArray> starts;
        for (const QByteArray &line : lines)
            starts.insert(line.left(line.indexOf(',')));
        // Without the offset the two 02:00 hours would fall together and leave 23.
        QCOMPARE(starts.size(), 24);
        QCOMPARE(lines[23 - hoursBack],
                 (start + ",interface,eth0," + QString::number(100 - hoursBack) + ",0\r").toUtf8());
        QCOMPARE(loadHistoryView(store, request).bars[23 - hoursBack].title, title);
    }

    void rateHistoryKeepsFiveMinutes() {
        RateHistory rates;
        for (qint64 s = 0; s <= 400; ++s)
            rates.add(s * 1000, quint64(s), quint64(s == 200 ? 5000 : 0));
        // Samples come once a second up to 400 s, and those exactly 300 s old are still kept, so
        // the first is at 100 s.
        const QVector<RateSample> kept = rates.samples();
        QCOMPARE(kept.first().ms, qint64(100000));
        QCOMPARE(kept.last().ms, qint64(400000));
        // The peak is the highest rate in either direction, not their sum, which would be 5200 at
        // 200 s.
        QCOMPARE(rates.peak(), quint64(5000));
        // A time earlier than the last sample empties the history, so only the new sample remains.
        rates.add(1000, 1, 1); // the clock began anew
        QCOMPARE(rates.samples().size(), 1);
    }
};

QTEST_GUILESS_MAIN(HistoryFiguresTest)
#include "test_history_figures.moc"
