#pragma once

// Collects each tick's byte counts in memory and writes them to the history
// database in one transaction per flush (the window flushes once a minute
// and at exit). While the database cannot be written (read-only or full
// disk, a folder that cannot be made), the counts stay in memory, history is
// reported as paused, and every flush tries again.

#include "history/confirmed_clock.h"
#include "history/history_store.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <memory>

// How long the finer resolutions are kept; day rows are kept for good.
constexpr qint64 historyMinuteRetention = 48 * 60; // minutes
constexpr qint64 historyHourRetention = 90 * 24;   // hours

// The minute since the Unix epoch of `ms` (milliseconds since it), rounded
// down also before 1970: the minute that stamps a tick's bytes.
qint64 historyMinuteOf(qint64 ms);

class HistoryRecorder {
public:
    explicit HistoryRecorder(const QString &databasePath);

    // Adds one tick's bytes of one interface or application, counted on the
    // local date `day` at `utcMinute` (minutes since the Unix epoch).
    void record(HistoryKind kind, const QString &name, const QDate &day, qint64 utcMinute,
                quint64 rx, quint64 tx);

    // Writes everything recorded so far. `today` and `nowMinute` are the
    // present: bytes stamped later than that (the clock was set back since)
    // go into the present rows, so no row of the future is ever written.
    // True when nothing is left unwritten.
    // Expired minute and hour rows go at the same time. Given `monotonicMs`
    // (a monotonic clock's reading), a flush removes them only as far as
    // that clock confirms the present (ConfirmedClock): a wall clock set far
    // ahead for a few minutes cannot take the real detail with it; one that
    // stays so for ten minutes is believed. The first flush of a run, which
    // has nothing to compare with, believes the wall clock.
    bool flush(const QDate &today, qint64 nowMinute, qint64 monotonicMs = -1);

    bool paused() const { return m_paused; }
    // Why history is paused, for the user ("" while it is not).
    QString pauseText() const { return m_paused ? m_pauseReason : QString(); }
    // A one-time message for the user (an unreadable file was moved aside);
    // empty once taken.
    QString takeNotice();
    bool hasPending() const { return !m_pending.isEmpty(); }

    HistoryStore &store() { return m_store; }

private:
    struct Key {
        HistoryResolution resolution;
        qint64 bucket;
        HistoryKind kind;
        QString name;
        bool operator==(const Key &o) const {
            return resolution == o.resolution && bucket == o.bucket && kind == o.kind &&
                   name == o.name;
        }
    };
    struct Bytes {
        quint64 rx = 0;
        quint64 tx = 0;
    };
    friend size_t qHash(const Key &key, size_t seed) {
        return qHashMulti(seed, int(key.resolution), key.bucket, int(key.kind), key.name);
    }
    bool ensureOpen();
    void pause(const QString &reason);

    HistoryStore m_store;
    QHash<Key, Bytes> m_pending;
    // The present that expired rows are removed by.
    ConfirmedClock m_clock;
    bool m_paused = false;
    QString m_pauseReason;
    QString m_notice;
};
