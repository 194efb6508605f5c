/*
 * Compares each wall reading with a monotonic one and accepts a jump in their offset only once the
 * new offset has held.
 */
#include "history/confirmed_clock.h"

#include <algorithm>

bool ConfirmedClock::near(qint64 a, qint64 b) const {
    return a - b <= m_toleranceMs && b - a <= m_toleranceMs;
}

qint64 ConfirmedClock::present(qint64 wallMs, qint64 monotonicMs) {
    const qint64 offset = wallMs - monotonicMs;
    if (!m_anchored || near(offset, m_offset)) {
        // Small drifts of the two clocks are followed.
        m_anchored = true;
        m_offset = offset;
        m_candidate = false;
        return wallMs;
    }
    // The wait starts over when the offset moves away again or the monotonic clock runs back,
    // since either breaks the stretch being timed.
    if (!m_candidate || !near(offset, m_candidateOffset) || monotonicMs < m_candidateSince) {
        m_candidate = true;
        m_candidateOffset = offset;
        m_candidateSince = monotonicMs;
    } else if (monotonicMs - m_candidateSince >= m_settleMs) {
        m_offset = offset;
        m_candidate = false;
        return wallMs;
    }
    return std::min(wallMs, m_offset + monotonicMs);
}
