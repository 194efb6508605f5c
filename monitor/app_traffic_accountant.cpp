#include "monitor/app_traffic_accountant.h"

#include <QSet>

#include <algorithm>

namespace {

// Bytes between two readings of one counter; a counter that went down
// belongs to another connection under the same cookie and counts nothing.
ByteCounts grownBy(const AppTrafficState::Socket &before, const TcpSocketRow &now, bool &reset) {
    reset = now.bytesReceived < before.received || now.bytesAcked < before.acked;
    if (reset)
        return {};
    return {now.bytesReceived - before.received, now.bytesAcked - before.acked};
}

quint64 lessOrZero(quint64 total, quint64 part) {
    return total > part ? total - part : 0;
}

// Starts the "today" or "period" totals again when the tick's key changed.
void rollOver(AppTrafficState &state, const QString &day, const QString &period) {
    const bool newDay = !state.day.isEmpty() && state.day != day;
    const bool newPeriod = !state.period.isEmpty() && state.period != period;
    state.day = day;
    state.period = period;
    if (!newDay && !newPeriod)
        return;
    auto clear = [&](AppTotals &totals) {
        if (newDay)
            totals.today = {};
        if (newPeriod)
            totals.period = {};
    };
    clear(state.notAttributedTotals);
    for (auto it = state.totals.begin(); it != state.totals.end();) {
        clear(*it);
        const bool empty =
            it->session.total() == 0 && it->today.total() == 0 && it->period.total() == 0;
        it = empty ? state.totals.erase(it) : std::next(it);
    }
}

void addTo(AppTotals &totals, const ByteCounts &bytes) {
    totals.session += bytes;
    totals.today += bytes;
    totals.period += bytes;
}

// The sockets of a reading that carry counters and leave the machine, each
// cookie once: a socket listed twice (a dump taken while the table changed,
// or a descriptor shared by two processes) goes to the lowest known owner.
QHash<quint64, const TcpSocketRow *> countedSockets(const QVector<TcpSocketRow> &rows) {
    QHash<quint64, const TcpSocketRow *> byCookie;
    byCookie.reserve(rows.size());
    for (const TcpSocketRow &row : rows) {
        if (!row.hasByteCounts || isLoopbackSocket(row))
            continue;
        const TcpSocketRow *&kept = byCookie[row.cookie];
        if (kept == nullptr || (row.pid != 0 && (kept->pid == 0 || row.pid < kept->pid)))
            kept = &row;
    }
    return byCookie;
}

// The open sockets of a reading with counters: what each one moved since the
// previous reading (all of it for one that opened since), and the sockets the
// reading no longer lists left one more reading before they are forgotten.
template <typename NameOf, typename Count>
void countOpenSockets(AppTrafficState &state, const AppTrafficReading &reading,
                      const QSet<quint64> &closedCookies, const NameOf &nameOf,
                      const Count &count) {
    const QHash<quint64, const TcpSocketRow *> open = countedSockets(reading.sockets);
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        if (closedCookies.contains(it.key()))
            continue;
        const TcpSocketRow &row = **it;
        // An owner that is gone (the process ended, the socket lingers)
        // leaves the connection with the application it had.
        QString app = nameOf(row.pid);
        quint32 pid = row.pid;
        auto known = state.sockets.find(it.key());
        ByteCounts bytes;
        if (known != state.sockets.end()) {
            bool reset = false;
            bytes = grownBy(*known, row, reset);
            if (app.isEmpty()) {
                app = known->app;
                pid = known->pid;
            }
        } else {
            if (state.baselined)
                bytes = {row.bytesReceived, row.bytesAcked};
            known = state.sockets.insert(it.key(), {});
        }
        AppTrafficState::Socket &kept = *known;
        kept.received = row.bytesReceived;
        kept.acked = row.bytesAcked;
        kept.app = app;
        kept.pid = app.isEmpty() ? 0 : pid;
        kept.missedReadings = -1; // counted up to 0 below
        count(app, pid, bytes);
    }
    // A socket missing from this reading may have closed just after the
    // notifications were taken: it waits one reading for its final counters.
    for (auto it = state.sockets.begin(); it != state.sockets.end();)
        it = ++it->missedReadings > 1 ? state.sockets.erase(it) : std::next(it);
    state.baselined = true;
}

void advanceInPlace(AppTrafficState &state, const AppTrafficReading &reading,
                    AppTrafficTick &tick) {
    tick = AppTrafficTick{};
    tick.available = reading.available;
    if (!reading.available) {
        state.sockets.clear();
        state.listeners.clear();
        state.baselined = false;
        return;
    }
    rollOver(state, reading.day, reading.period);
    tick.closedIncomplete = reading.closedIncomplete;

    auto nameOf = [&](quint32 pid) { return pid == 0 ? QString() : reading.appNames.value(pid); };
    // Bytes go to a process first and to its application's name once per
    // process at the end, which spares hashing a name for every socket.
    QHash<quint32, QString> countedNames;
    auto count = [&](const QString &app, quint32 pid, const ByteCounts &bytes) {
        if (bytes.total() == 0 || app.isEmpty() || pid == 0)
            return;
        ByteCounts &counted = tick.pids[pid];
        if (counted.total() == 0)
            countedNames.insert(pid, app);
        counted += bytes;
        tick.attributed += bytes;
    };

    // Listening sockets of this reading and the previous one, by local port.
    QHash<quint32, AppTrafficState::Listener> listeners;
    for (const TcpSocketRow &row : reading.sockets) {
        if (row.state != TcpListen || row.pid == 0)
            continue;
        const QString app = nameOf(row.pid);
        if (!app.isEmpty())
            listeners.insert(row.localPort, {app, row.pid});
    }
    QHash<quint32, AppTrafficState::Listener> anyListener = state.listeners;
    for (auto it = listeners.cbegin(); it != listeners.cend(); ++it)
        anyListener.insert(it.key(), it.value());
    state.listeners = std::move(listeners);

    // Sockets that closed: their final counters, less what earlier ticks
    // counted. One never seen opened since the previous reading (when there
    // was one), so all of its bytes are new; only a listening socket on its
    // port can tell whose it was.
    QSet<quint64> closedCookies;
    for (const TcpSocketRow &row : reading.closed) {
        if (!row.hasByteCounts || closedCookies.contains(row.cookie))
            continue;
        closedCookies.insert(row.cookie);
        const auto known = state.sockets.find(row.cookie);
        if (isLoopbackSocket(row)) {
            if (known != state.sockets.end())
                state.sockets.erase(known);
            continue;
        }
        ByteCounts bytes;
        AppTrafficState::Listener owner;
        if (known != state.sockets.end()) {
            bool reset = false;
            bytes = grownBy(*known, row, reset);
            owner = {known->app, known->pid};
            state.sockets.erase(known);
        } else if (state.baselined) {
            bytes = {row.bytesReceived, row.bytesAcked};
        }
        if (owner.app.isEmpty())
            owner = anyListener.value(row.localPort);
        if (owner.app.isEmpty())
            tick.closedUnmatched += bytes;
        else
            count(owner.app, owner.pid, bytes);
    }

    if (reading.countersRead) {
        countOpenSockets(state, reading, closedCookies, nameOf, count);
        // The machine's bytes since the last reading with counters, less
        // what the applications were given since then.
        ByteCounts attributed = tick.attributed;
        attributed += state.attributedWithoutCounters;
        tick.notAttributed = {lessOrZero(reading.machine.download, attributed.download),
                              lessOrZero(reading.machine.upload, attributed.upload)};
        state.attributedWithoutCounters = {};
    } else {
        // The open connections' share of the machine's bytes is not known
        // yet: the machine's bytes are handed on to the next reading with
        // counters (see AppTrafficReading::machine), with what the closings
        // here were given.
        state.attributedWithoutCounters += tick.attributed;
    }
    for (auto it = tick.pids.cbegin(); it != tick.pids.cend(); ++it)
        tick.apps[countedNames.value(it.key())] += it.value();
    for (auto it = tick.apps.cbegin(); it != tick.apps.cend(); ++it)
        addTo(state.totals[it.key()], it.value());
    addTo(state.notAttributedTotals, tick.notAttributed);
}

} // namespace

bool isLoopbackSocket(const TcpSocketRow &row) {
    // A connection whose two ends have one address runs between two programs
    // of this machine, over the loopback interface, whichever address they
    // use (a program that reaches a local server by the machine's own
    // network address).
    if (!row.ipv6)
        return (reinterpret_cast<const quint8 *>(&row.localAddress)[0]) == 127 ||
               (row.localAddress != 0 && row.localAddress == row.remoteAddress);
    static const Ipv6Bytes unspecified = {};
    static const Ipv6Bytes loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const quint8 mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const Ipv6Bytes &address = row.localAddress6;
    return address == loopback ||
           (std::equal(address.begin(), address.begin() + 12, mappedPrefix) &&
            address[12] == 127) ||
           (address != unspecified && address == row.remoteAddress6);
}

ByteCounts bytesPerSecondOf(const ByteCounts &bytes, qint64 intervalMs, qint64 fallbackMs) {
    if (intervalMs <= 0)
        intervalMs = fallbackMs > 0 ? fallbackMs : 1000;
    const auto ms = static_cast<quint64>(intervalMs);
    // Split so that bytes * 1000 cannot overflow.
    auto rate = [ms](quint64 b) { return b / ms * 1000 + b % ms * 1000 / ms; };
    return {rate(bytes.download), rate(bytes.upload)};
}

AppTrafficReading appTrafficReading(const QVector<TcpSocketRow> &tcp,
                                    const ClosedTcpSockets &closed, const QVector<AppUsage> &apps) {
    AppTrafficReading reading;
    reading.available = closed.available;
    if (!reading.available)
        return reading;
    reading.sockets = tcp;
    reading.closed = closed.sockets;
    reading.closedIncomplete = closed.incomplete;
    reading.appNames.reserve(apps.size());
    for (const AppUsage &app : apps)
        reading.appNames.insert(app.pid, app.name);
    return reading;
}

AppTrafficStep advanceAppTraffic(const AppTrafficState &state, const AppTrafficReading &reading) {
    AppTrafficStep step{state, {}};
    advanceInPlace(step.state, reading, step.tick);
    return step;
}

const AppTrafficTick &AppTrafficAccountant::update(const AppTrafficReading &reading) {
    advanceInPlace(m_state, reading, m_lastTick);
    return m_lastTick;
}

void AppTrafficAccountant::startTotals(const QString &day, const QString &period,
                                       const QHash<QString, ByteCounts> &today,
                                       const QHash<QString, ByteCounts> &periodBytes) {
    for (auto it = m_state.totals.begin(); it != m_state.totals.end();) {
        it->today = {};
        it->period = {};
        it = it->session.total() == 0 ? m_state.totals.erase(it) : std::next(it);
    }
    m_state.day = day;
    m_state.period = period;
    for (auto it = periodBytes.cbegin(); it != periodBytes.cend(); ++it)
        m_state.totals[it.key()].period = it.value();
    for (auto it = today.cbegin(); it != today.cend(); ++it)
        m_state.totals[it.key()].today = it.value();
}

void AppTrafficAccountant::rollTo(const QString &day, const QString &period) {
    rollOver(m_state, day, period);
}

void AppTrafficAccountant::resetSession() {
    for (AppTotals &totals : m_state.totals)
        totals.session = {};
    m_state.notAttributedTotals.session = {};
}

void AppTrafficAccountant::resetUsage() {
    m_state.totals.clear();
    m_state.notAttributedTotals = {};
}
