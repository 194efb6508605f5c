#pragma once

// The wall clock's present as far as a monotonic clock confirms it, so that
// a wall clock set wrong for a moment cannot make old records look expired.

#include <QtGlobal>

// While the wall clock keeps its offset to the monotonic clock, the present
// is the wall clock's. When the offset jumps (the clock was set, the machine
// slept through a while that the monotonic clock did not count), the present
// goes on by the monotonic clock from the old offset, never past the wall
// clock, until the new offset has held for `settleMs` of monotonic time; then
// it is the wall clock's again. A clock set ahead for less than that never
// moves the present on; one set back is followed at once. A monotonic clock
// that goes back (another clock) counts as a jump too.
class ConfirmedClock {
public:
    explicit ConfirmedClock(qint64 settleMs = 10 * 60000, qint64 toleranceMs = 2 * 60000)
        : m_settleMs(settleMs), m_toleranceMs(toleranceMs) {}

    // The confirmed present, in the wall clock's milliseconds, for a reading
    // of both clocks. The first reading is taken as it is.
    qint64 present(qint64 wallMs, qint64 monotonicMs);

private:
    bool near(qint64 a, qint64 b) const;

    qint64 m_settleMs;
    qint64 m_toleranceMs;
    bool m_anchored = false;
    qint64 m_offset = 0; // wall less monotonic, as confirmed
    bool m_candidate = false;
    qint64 m_candidateOffset = 0;
    qint64 m_candidateSince = 0; // monotonic
};
