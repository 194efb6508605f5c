#pragma once

// The rates of the last five minutes, for the live graphs: one sample per
// tick, stamped on the monotonic clock, dropped once older than the span.

#include <QVector>

#include <deque>

struct RateSample {
    qint64 ms = 0; // monotonic time of the tick
    quint64 download = 0;
    quint64 upload = 0;
};

class RateHistory {
public:
    static constexpr qint64 spanMs = 5 * 60 * 1000;

    void add(qint64 ms, quint64 download, quint64 upload);
    void clear() { m_samples.clear(); }
    // Oldest first; every sample within spanMs of the newest.
    QVector<RateSample> samples() const;
    // Largest download or upload rate in the span (0 when empty).
    quint64 peak() const;

private:
    std::deque<RateSample> m_samples;
};
