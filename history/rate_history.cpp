/*
 * Keeps rate samples in a deque, newest at the back, and trims old ones only when a new one is
 * added.
 */
#include "history/rate_history.h"

#include <algorithm>

void RateHistory::add(qint64 ms, quint64 download, quint64 upload) {
    // A clock that went back (a new baseline) starts the graph afresh.
    if (!m_samples.empty() && ms < m_samples.back().ms)
        m_samples.clear();
    m_samples.push_back({ms, download, upload});
    // The sample just pushed never falls below the cutoff, so the deque cannot run empty here.
    while (m_samples.front().ms < ms - spanMs)
        m_samples.pop_front();
}

QVector<RateSample> RateHistory::samples() const {
    return QVector<RateSample>(m_samples.begin(), m_samples.end());
}

quint64 RateHistory::peak() const {
    quint64 peak = 0;
    for (const RateSample &s : m_samples)
        peak = std::max({peak, s.download, s.upload});
    return peak;
}
