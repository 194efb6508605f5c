#include "history/recorded_app_bytes.h"

#include "history/history_recorder.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qint64 msPerMinute = 60000;
constexpr qint64 msPerHour = 60 * msPerMinute;

QHash<QString, ByteCounts> namedBytes(const HistoryStore &store, HistoryResolution resolution,
                                      qint64 from, qint64 to) {
    QHash<QString, ByteCounts> bytes;
    if (from > to)
        return bytes;
    for (const HistoryNameTotal &total :
         store.nameTotals(resolution, from, to, HistoryKind::Application))
        bytes.insert(total.name, {total.rx, total.tx});
    return bytes;
}

QHash<QString, ByteCounts> dayBytes(const HistoryStore &store, const QDate &from, const QDate &to) {
    return namedBytes(store, HistoryResolution::Day, from.toJulianDay(), to.toJulianDay());
}

// The bytes of the reset's local day from the reset on. Minute and hour
// buckets are UTC, day rows local: the finer rows up to the next local
// midnight are taken, and never more than the day row holds (an hour that
// midnight splits, in a zone whose offset is not whole hours, or a day the
// clock was set back on). Hour rows are kept 90 days and a period is at most
// 31, so a reset within the period always has its hour rows.
QHash<QString, ByteCounts> bytesOfResetDay(const HistoryStore &store, const QDate &day,
                                           qint64 resetAtMs, qint64 nowMs) {
    const qint64 endMs = QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    const bool minutesKept =
        resetAtMs / msPerMinute >= nowMs / msPerMinute - historyMinuteRetention;
    const QHash<QString, ByteCounts> since =
        minutesKept ? namedBytes(store, HistoryResolution::Minute, resetAtMs / msPerMinute,
                                 endMs / msPerMinute - 1)
                    : namedBytes(store, HistoryResolution::Hour, resetAtMs / msPerHour,
                                 (endMs - 1) / msPerHour);
    const QHash<QString, ByteCounts> wholeDay = dayBytes(store, day, day);
    QHash<QString, ByteCounts> bytes;
    for (auto it = since.cbegin(); it != since.cend(); ++it) {
        const ByteCounts whole = wholeDay.value(it.key());
        const ByteCounts kept{std::min(it->download, whole.download),
                              std::min(it->upload, whole.upload)};
        if (kept.total() > 0)
            bytes.insert(it.key(), kept);
    }
    return bytes;
}

} // namespace

QHash<QString, ByteCounts> recordedAppBytes(const HistoryStore &store, const QDate &from,
                                            const QDate &to, qint64 resetAtMs, qint64 nowMs) {
    const QDate resetDay =
        resetAtMs > 0 ? QDateTime::fromMSecsSinceEpoch(resetAtMs).date() : QDate();
    if (!resetDay.isValid() || resetDay < from)
        return dayBytes(store, from, to);
    // A reset after `to` (the clock was set back since) leaves nothing.
    if (resetDay > to)
        return {};
    QHash<QString, ByteCounts> bytes = dayBytes(store, resetDay.addDays(1), to);
    const QHash<QString, ByteCounts> resetDayBytes =
        bytesOfResetDay(store, resetDay, resetAtMs, nowMs);
    for (auto it = resetDayBytes.cbegin(); it != resetDayBytes.cend(); ++it)
        bytes[it.key()] += it.value();
    return bytes;
}
