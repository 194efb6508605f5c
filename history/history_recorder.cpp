/*
 * Gathers byte counts in memory by resolution, bucket, kind and name, and hands them to the store
 * in one add() per flush. record() only fills m_pending; flush() opens the store when needed,
 * folds future buckets into the present ones and writes the result. When opening or writing fails,
 * the counts stay in m_pending and history is paused until a later flush succeeds.
 */
#include "history/history_recorder.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr qint64 msPerMinute = 60000;

} // namespace

qint64 historyMinuteOf(qint64 ms) {
    // Integer division cuts toward zero, so a negative value is first rounded up in size: -1 gives
    // -((1 + 59999) / 60000) = -1, -60000 also gives -1, and -60001 gives -2.
    return ms >= 0 ? ms / msPerMinute : -((-ms + msPerMinute - 1) / msPerMinute);
}

HistoryRecorder::HistoryRecorder(const QString &databasePath) : m_store(databasePath) {}

void HistoryRecorder::record(HistoryKind kind, const QString &name, const QDate &day,
                             qint64 utcMinute, quint64 rx, quint64 tx) {
    if (rx == 0 && tx == 0)
        return;
    // Each tick is counted three times over, once per resolution, so hour and day rows do not
    // depend on minute rows that expire. The day is the caller's local date, not derived from
    // utcMinute.
    const Key keys[] = {{HistoryResolution::Minute, utcMinute, kind, name},
                        {HistoryResolution::Hour, utcMinute / 60, kind, name},
                        {HistoryResolution::Day, day.toJulianDay(), kind, name}};
    for (const Key &key : keys) {
        Bytes &bytes = m_pending[key];
        bytes.rx += rx;
        bytes.tx += tx;
    }
}

QString HistoryRecorder::takeNotice() {
    QString notice;
    notice.swap(m_notice);
    return notice;
}

void HistoryRecorder::pause(const QString &reason) {
    m_paused = true;
    m_pauseReason = QStringLiteral("History paused: %1. Monitoring goes on; usage is kept in "
                                   "memory and written once the disk accepts it again.")
                        .arg(reason);
}

bool HistoryRecorder::ensureOpen() {
    // A failed write leaves the store open, so the next flush goes straight on to add().
    if (m_store.isOpen())
        return true;
    switch (m_store.open()) {
    case HistoryStore::OpenResult::Replaced:
        m_notice = QStringLiteral("The usage history file was unreadable or not Kelvo's and "
                                  "was moved aside as %1. A new history was started.")
                       .arg(QFileInfo(m_store.movedAsidePath()).fileName());
        return true;
    case HistoryStore::OpenResult::Opened:
        return true;
    case HistoryStore::OpenResult::Failed:
        break;
    }
    pause(m_store.errorText());
    return false;
}

bool HistoryRecorder::flush(const QDate &today, qint64 nowMinute, qint64 monotonicMs) {
    if (!ensureOpen())
        return false;
    const qint64 nowHour = nowMinute / 60;
    // The present as far as the monotonic clock confirms it (never later
    // than the wall clock's).
    const qint64 expireBy =
        monotonicMs < 0 ? nowMinute
                        : historyMinuteOf(m_clock.present(nowMinute * msPerMinute, monotonicMs));
    const qint64 nowDay = today.toJulianDay();
    // Merge stamps of the future into the present rows first.
    QHash<Key, Bytes> merged;
    merged.reserve(m_pending.size());
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        Key key = it.key();
        const qint64 latest = key.resolution == HistoryResolution::Minute ? nowMinute
                              : key.resolution == HistoryResolution::Hour ? nowHour
                                                                          : nowDay;
        // Different keys can become equal here, which is why the bytes are added up: with
        // nowMinute 100, buckets 100 and 103 both end as minute 100.
        key.bucket = std::min(key.bucket, latest);
        Bytes &bytes = merged[key];
        bytes.rx += it->rx;
        bytes.tx += it->tx;
    }
    QVector<HistoryAddition> rows;
    rows.reserve(merged.size());
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        rows.push_back(
            {it.key().resolution, it.key().bucket, it.key().kind, it.key().name, it->rx, it->tx});
    // With expireBy 600000, minutes are kept from 600000 - 2880 = 597120 and hours from 10000 -
    // 2160 = 7840.
    const HistoryRetention retention{expireBy - historyMinuteRetention,
                                     expireBy / 60 - historyHourRetention};
    if (!m_store.add(rows, retention)) {
        // Keep what could not be written, less the detail that would have
        // expired anyway, so a long pause stays bounded.
        m_pending.clear();
        // The merged rows go back, so a bucket already moved to the present stays where it was
        // put.
        for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
            const Key &key = it.key();
            if ((key.resolution == HistoryResolution::Minute &&
                 key.bucket < retention.firstMinuteKept) ||
                (key.resolution == HistoryResolution::Hour && key.bucket < retention.firstHourKept))
                continue;
            m_pending.insert(key, *it);
        }
        pause(m_store.errorText());
        return false;
    }
    m_pending.clear();
    m_paused = false;
    return true;
}
