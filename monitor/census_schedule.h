#pragma once

// When a tick takes the census of applications.
//
// While nobody can see what it finds (the window hidden to the tray or
// minimised, the mini monitor off), at most one tick every `longestGapMs`
// does, and the ticks between count the interface traffic and check the
// alerts as always. A notice of a new application then comes up to that much
// later, and one that lives shorter than that between two censuses is not
// noticed at all.
//
// While someone can see it, every tick does, except a quiet one: no counter
// of any interface the reading lists moved (loopback included, counted or
// not), so no packet moved and no connection's payload counters changed, and
// the kernel's socket counts are what they were at the last census, so no
// socket was opened, bound, closed or passed into time-wait. What such a
// census would find is then what the last one found but for what moves no
// counter at all: a socket handed to another process (over a UNIX socket, by
// fork and exit of the parent) or a process that replaced its program. Those
// show up to `longestGapMs` later, the bound on a run of quiet ticks.

#include "monitor/counted_interfaces.h"
#include "monitor/network_snapshot.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

// Whether no interface counter moved since the census that saw `atCensus`:
// the same interfaces in the same order with the same counters. A reading
// that failed has always moved.
bool countersUnmoved(const InterfaceTotals &atCensus, const InterfaceTotals &now);

// Whether nothing moved since the census that saw `atCensus` and
// `socketsAtCensus`: no interface counter (countersUnmoved), and socket
// counts that are available both times and equal.
bool quietSinceCensus(const InterfaceTotals &atCensus, const SocketCounts &socketsAtCensus,
                      const InterfaceTotals &now, const SocketCounts &socketsNow);

class CensusSchedule {
public:
    static constexpr qint64 longestGapMs = 5000;

    // Whether the tick at `nowMs` (a monotonic clock) takes the census; it
    // counts as taken when the answer is yes. `quiet` as quietSinceCensus
    // tells of this tick's readings.
    bool due(bool watched, bool quiet, qint64 nowMs) {
        const bool recent = m_lastMs >= 0 && nowMs >= m_lastMs && nowMs - m_lastMs < longestGapMs;
        if (recent && (!watched || quiet))
            return false;
        m_lastMs = nowMs;
        return true;
    }

private:
    qint64 m_lastMs = -1;
};

// What the window's tables and cards show that a tick can change without a
// census: the totals, the rates, the day, whether a message holds the status
// line, and the interfaces with their last traffic.
struct ShownFigures {
    quint64 sessionBytes = 0;
    quint64 todayBytes = 0;
    quint64 monthBytes = 0;
    quint64 limitBytes = 0;
    quint64 downloadRate = 0;
    quint64 uploadRate = 0;
    quint64 peakDownload = 0;
    quint64 peakUpload = 0;
    QString dayKey;
    bool statusHeld = false;
    QVector<InterfaceTraffic> interfaces;
    bool operator==(const ShownFigures &o) const;
    bool operator!=(const ShownFigures &o) const { return !(*this == o); }
};

// Which ticks rebuild the window's tables. A tick with a census rebuilds them,
// and so does the one after it (its connections are no longer measured, so
// their rates go); a tick without one after another without one changes
// nothing there unless one of the figures above moved. A hidden window's
// tables are rebuilt when it is shown, not by the ticks.
class TableRefresh {
public:
    bool due(bool shown, bool census, const ShownFigures &figures) {
        const bool same = m_lastShown && !census && !m_lastCensus && figures == m_last;
        m_lastShown = shown;
        m_lastCensus = census;
        m_last = figures;
        return shown && !same;
    }

private:
    bool m_lastShown = false;
    bool m_lastCensus = false;
    ShownFigures m_last;
};
