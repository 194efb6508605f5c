#pragma once

// When a tick takes the census of applications. While someone can see what
// it finds (the window or the mini monitor is on screen), every tick does;
// while nobody can (the window hidden to the tray or minimised, the mini
// monitor off), at most one tick every `unwatchedIntervalMs` does, and the
// ticks between count the interface traffic and check the alerts as always. A notice of a new
// application then comes up to that much later, and one that lives shorter
// than that between two censuses is not noticed at all.

#include <QtGlobal>

class CensusSchedule {
public:
    static constexpr qint64 unwatchedIntervalMs = 5000;

    // Whether the tick at `nowMs` (a monotonic clock) takes the census; it
    // counts as taken when the answer is yes.
    bool due(bool watched, qint64 nowMs) {
        if (!watched && m_lastMs >= 0 && nowMs - m_lastMs < unwatchedIntervalMs &&
            nowMs >= m_lastMs)
            return false;
        m_lastMs = nowMs;
        return true;
    }

private:
    qint64 m_lastMs = -1;
};
