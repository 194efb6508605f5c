#pragma once

// Fills a usage history as the program would have written it over a span of
// days: through the recorder, per minute for the last two days (the detail
// the database keeps) and per hour before that (whose minute rows would have
// expired by now), with daily and weekly rhythms and applications whose use
// falls off by rank.

#include <QDateTime>
#include <QString>

struct HistoryFixtureShape {
    int days = 30;
    int applications = 24;
    int interfaces = 3;
    // Every interface and application has bytes in every step: the largest
    // database for this shape (the size benchmark); otherwise smaller
    // applications are active now and then.
    bool everyNameEveryStep = false;
    quint64 bytesPerDay = 4ULL << 30; // on average, all interfaces together
    quint32 seed = 17;
};

// Writes the history into `databasePath`, ending at `end` (local time).
// False when the database cannot be written.
bool fillHistoryFixture(const QString &databasePath, const QDateTime &end,
                        const HistoryFixtureShape &shape);
