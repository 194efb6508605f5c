#pragma once

// Per-application traffic from per-connection payload counters. The platform
// hands over, every tick, its TCP sockets with their owners and counters and
// the final counters of the sockets that closed since the previous tick; the
// accountant turns them into each application's bytes for the tick and keeps
// its totals for the session, the day and the allowance period. No widgets,
// no operating system: everything comes in through AppTrafficReading.

#include "app/records.h"
#include "monitor/network_snapshot.h"

#include <QHash>
#include <QString>
#include <QVector>

struct ByteCounts {
    quint64 download = 0;
    quint64 upload = 0;

    quint64 total() const { return download + upload; }
    ByteCounts &operator+=(const ByteCounts &other) {
        download += other.download;
        upload += other.upload;
        return *this;
    }
    bool operator==(const ByteCounts &other) const {
        return download == other.download && upload == other.upload;
    }
    bool operator!=(const ByteCounts &other) const { return !(*this == other); }
};

// Everything one tick measured.
struct AppTrafficReading {
    // False where the platform has no per-connection counters; nothing else
    // of the reading is looked at then.
    bool available = false;
    // The TCP sockets now open, with the owner the census found (pid 0 when
    // none) and, where hasByteCounts is set, their counters.
    QVector<TcpSocketRow> sockets;
    // False when the table was read without any connection's counters (the
    // kernel's dump failed and proc's table stood in): the reading then says
    // nothing of the open connections, which are kept as they were.
    bool countersRead = true;
    // The final counters of TCP sockets that closed since the previous
    // reading, keyed by cookie. A closing socket carries no owner.
    QVector<TcpSocketRow> closed;
    // Some closing sockets were not reported (the notifications overflowed):
    // their last bytes are missing from this tick.
    bool closedIncomplete = false;
    // The name the census gives each owning process.
    QHash<quint32, QString> appNames;
    // The whole machine's bytes for the same tick, from the interfaces; after
    // readings without counters, since the last reading with them.
    ByteCounts machine;
    // Local day ("yyyy-MM-dd") and allowance period ("yyyy-MM") of the tick;
    // totals start again when either changes.
    QString day;
    QString period;
};

struct AppTotals {
    ByteCounts session;
    ByteCounts today;
    ByteCounts period;
};

// What one tick counted.
struct AppTrafficTick {
    bool available = false;
    QHash<QString, ByteCounts> apps; // only applications with traffic this tick
    QHash<quint32, ByteCounts> pids; // the same by process
    ByteCounts attributed;           // the sum over `apps`
    // The machine's traffic that no application accounts for: UDP, other
    // users' processes, connections never tied to a process, packet headers.
    ByteCounts notAttributed;
    // Of the connections that closed, the bytes that could not be tied to
    // any application (opened and closed between two readings, with no
    // listening socket of an application on their port).
    ByteCounts closedUnmatched;
    bool closedIncomplete = false;
};

// The accountant's memory between ticks.
struct AppTrafficState {
    struct Socket {
        quint64 received = 0;
        quint64 acked = 0;
        QString app;            // empty while no owner has been seen
        quint32 pid = 0;        // the owner it was last seen with
        int missedReadings = 0; // readings since the socket was last listed
    };
    struct Listener {
        QString app;
        quint32 pid = 0;
    };
    QHash<quint64, Socket> sockets; // by cookie
    // Local port -> application, of the listening sockets of the last two
    // readings: a connection accepted and closed between two readings is
    // the listening application's.
    QHash<quint32, Listener> listeners;
    // The previous reading was complete, so a socket not in it opened since.
    bool baselined = false;
    // What closings were given on readings without counters since the last
    // reading with them: the next one takes it from the machine's bytes.
    ByteCounts attributedWithoutCounters;
    QHash<QString, AppTotals> totals;
    AppTotals notAttributedTotals;
    QString day;
    QString period;
};

// The pure step: the state after `reading` and what the tick counted.
struct AppTrafficStep {
    AppTrafficState state;
    AppTrafficTick tick;
};
AppTrafficStep advanceAppTraffic(const AppTrafficState &state, const AppTrafficReading &reading);

// Bytes of one tick per second of its measured interval (`intervalMs`, or
// `fallbackMs` while none was measured).
ByteCounts bytesPerSecondOf(const ByteCounts &bytes, qint64 intervalMs, qint64 fallbackMs);

// The reading of one tick from the census's TCP rows, the sockets that
// closed and the census's applications (which name each owner).
AppTrafficReading appTrafficReading(const QVector<TcpSocketRow> &tcp,
                                    const ClosedTcpSockets &closed, const QVector<AppUsage> &apps);

// Holds the state between ticks.
class AppTrafficAccountant {
public:
    const AppTrafficTick &update(const AppTrafficReading &reading);

    const AppTrafficTick &lastTick() const { return m_lastTick; }
    // Totals of one application (zero when it has none).
    AppTotals totalsOf(const QString &app) const { return m_state.totals.value(app); }
    const QHash<QString, AppTotals> &totals() const { return m_state.totals; }
    const AppTotals &notAttributedTotals() const { return m_state.notAttributedTotals; }

    // Starts each application's day and period totals from what the
    // history recorded (`today` of the local day `day`, `periodBytes` of the
    // allowance period `period`, keyed as AppTrafficReading keys them), in
    // place of what they held; each application's session total is kept. A
    // later reading of another day or period starts those totals again, as
    // always.
    void startTotals(const QString &day, const QString &period,
                     const QHash<QString, ByteCounts> &today,
                     const QHash<QString, ByteCounts> &periodBytes);

    // Moves the totals to the local day `day` and allowance period `period`
    // as a reading of them would: the day's or the period's totals start
    // again when it changed. For the ticks that take no reading.
    void rollTo(const QString &day, const QString &period);

    // Names the current allowance period anew (the renewal day moved) and
    // keeps what each application counted in it, as the machine's counter is
    // kept: the next reading under that name continues the period.
    void renamePeriod(const QString &period) { m_state.period = period; }

    void resetSession();
    // Session, today and period, as the machine's usage counters reset.
    void resetUsage();

private:
    AppTrafficState m_state;
    // Before the first reading nothing has been counted, and nothing yet
    // says that nothing can be.
    AppTrafficTick m_lastTick = [] {
        AppTrafficTick tick;
        tick.available = true;
        return tick;
    }();
};

// True when the socket's local address is a loopback one (127.0.0.0/8, ::1
// or an IPv4-mapped 127.x address), or its two ends have the same address:
// its traffic never leaves the machine.
bool isLoopbackSocket(const TcpSocketRow &row);
