// The present that the history's expiry goes by: the wall clock's while it
// keeps step with the monotonic clock, the old one's while a jump has not
// held for long.

#include "history/confirmed_clock.h"

#include <QTest>

namespace {

constexpr qint64 minute = 60000;
constexpr qint64 year = 365LL * 24 * 60 * minute;
constexpr qint64 start = 1'800'000'000'000LL; // wall clock of the first reading

// All three times are offsets in milliseconds, so each row below can be followed in small numbers
// and the real start times are added only where the clock is called.
struct Reading {
    qint64 wall;      // less `start`
    qint64 monotonic; // since the first reading
    qint64 present;   // expected, less `start`
};

} // namespace

Q_DECLARE_METATYPE(QVector<Reading>)

class ConfirmedClockTest : public QObject {
    Q_OBJECT
private slots:
    void readings_data() {
        QTest::addColumn<QVector<Reading>>("readings");
        QTest::newRow("in step: the wall clock") << QVector<Reading>{
            {0, 0, 0}, {minute, minute, minute}, {2 * minute, 2 * minute, 2 * minute}};
        QTest::newRow("drifting a little: still the wall clock")
            << QVector<Reading>{{0, 0, 0}, {minute + 500, minute, minute + 500}};
        QTest::newRow("a year ahead for a minute, then put right") << QVector<Reading>{
            {0, 0, 0}, {year, minute, minute}, {2 * minute, 2 * minute, 2 * minute}};
        // The jump is first seen at monotonic minute 1. At minute 6 it has held for five minutes,
        // so the present still advances with the monotonic clock; at minute 11 it has held for ten
        // and the wall clock is taken over.
        QTest::newRow("a year ahead and staying: believed after ten minutes")
            << QVector<Reading>{{0, 0, 0},
                                {year, minute, minute},
                                {year + 5 * minute, 6 * minute, 6 * minute},
                                {year + 10 * minute, 11 * minute, year + 10 * minute}};
        QTest::newRow("set back: followed at once")
            << QVector<Reading>{{0, 0, 0}, {-year, minute, -year}};
        // The second jump, at minute 9, discards the eight minutes the first had held. At minute
        // 13 only four have passed since, and at minute 19 the full ten.
        QTest::newRow("a jump that moves on again starts its wait again")
            << QVector<Reading>{{0, 0, 0},
                                {year, minute, minute},
                                {2 * year, 9 * minute, 9 * minute},
                                {2 * year + 4 * minute, 13 * minute, 13 * minute},
                                {2 * year + 10 * minute, 19 * minute, 2 * year + 10 * minute}};
        QTest::newRow("the monotonic clock goes back: no present beyond the old one")
            << QVector<Reading>{{0, 0, 0},
                                {year, -year, -year},
                                {year + 10 * minute, -year + 10 * minute, year + 10 * minute}};
    }
    void readings() {
        QFETCH(QVector<Reading>, readings);
        // One clock takes the whole row in order, because each expected present depends on the
        // readings before it.
        ConfirmedClock clock;
        // The monotonic clock starts from a number unrelated to the wall clock's, so only
        // differences between its readings can give the expected results.
        const qint64 monotonicStart = 5'000'000;
        for (int i = 0; i < readings.size(); ++i) {
            const Reading &r = readings[i];
            QCOMPARE(clock.present(start + r.wall, monotonicStart + r.monotonic) - start,
                     r.present);
        }
    }
};

QTEST_GUILESS_MAIN(ConfirmedClockTest)
#include "test_confirmed_clock.moc"
