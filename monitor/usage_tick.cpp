#include "app/sonderi_window.h"

#include "ui/mini_speed_widget.h"

#include <QLabel>

#include <algorithm>

InterfaceTotals SonderiWindow::takeInterfaceReading(quint64 &download, quint64 &upload) {
    download = 0;
    upload = 0;
    InterfaceTotals reading = snapshotSource->readInterfaceTotals();
    // A failed reading counts nothing and keeps the last good baseline, so the
    // next good reading does not count the interfaces' whole lifetime; its
    // interval runs from that baseline too. The interfaces stay listed as
    // carrying nothing: the history and the panel must not take the last good
    // tick's bytes once more.
    if (!reading.ok) {
        for (InterfaceTraffic &traffic : interfaceTraffic) {
            traffic.rxBytes = 0;
            traffic.txBytes = 0;
        }
        return reading;
    }
    const qint64 now = monotonicMs();
    lastTickIntervalMs = now - lastReadingMs;
    lastReadingMs = now;
    InterfaceReadingResult result =
        accountInterfaceReading(previousInterfaces, reading, countedInterfaces);
    download = result.download;
    upload = result.upload;
    interfaceTraffic = std::move(result.interfaces);
    currentRxBytes = result.countedRxBytes;
    currentTxBytes = result.countedTxBytes;
    previousRxBytes = currentRxBytes;
    previousTxBytes = currentTxBytes;
    return reading;
}

bool SonderiWindow::rollCountersTo(const QDate &today) {
    const QString day = dayKey;
    const QString period = monthKey;
    if (rollUsageCounters(*this, today)) {
        warningAlertSent = false;
        criticalAlertSent = false;
    }
    appTraffic.rollTo(dayKey, monthKey);
    return dayKey != day || monthKey != period;
}

void SonderiWindow::tick() {
    if (paused) {
        // Nothing is read while paused (what moves meanwhile is counted at
        // the first tick after it, on that tick's day), but the calendar goes
        // on: past midnight or the renewal day the old day's and period's
        // totals are not shown as the current ones.
        if (rollCountersTo(currentDate())) {
            if (hiddenByUser())
                dashboardOutdated = true;
            else
                refreshDashboard();
        }
        return;
    }
    quint64 download = 0;
    quint64 upload = 0;
    const InterfaceTotals reading = takeInterfaceReading(download, upload);
    const bool watched = !hiddenByUser() || (miniMonitor && miniMonitor->isVisible());
    // Both readings come before the dump, so whatever moves after them is
    // seen by the next tick's. Nobody waits for a hidden window's census,
    // which is taken every few seconds anyway: its counts are not read.
    const SocketCounts sockets = watched ? snapshotSource->readSocketCounts() : SocketCounts{};
    const bool quiet = quietSinceCensus(readingAtCensus, socketsAtCensus, reading, sockets);
    const bool census = censusSchedule.due(watched, quiet, monotonicMs());
    if (census) {
        snapshotSource->setAtRest(countersUnmoved(readingAtCensus, reading));
        readingAtCensus = reading;
        socketsAtCensus = sockets;
    }
    // A tick without a census measured no connection: none is shown moving.
    appTrafficStale = !census;
    // The connections are accounted with the census that ties them to their
    // processes; the machine's bytes of the ticks between are kept for it.
    machineSinceCensus += ByteCounts{download, upload};
    QVector<TcpSocketRow> tcpRows;
    ClosedTcpSockets closed;
    if (census) {
        // The closings first: each one then belongs to a socket of an earlier
        // dump or to one that opened since, never to one of the dump below.
        closed = snapshotSource->takeClosedTcpSockets();
        apps = scanApplications(&tcpRows);
        detectNewApps();
    }

    // One date for the whole tick: the counters and the history's day row
    // must agree on the day these bytes belong to.
    const QDate today = currentDate();
    rollCountersTo(today);

    if (census) {
        AppTrafficReading traffic = appTrafficReading(tcpRows, closed, apps);
        traffic.countersRead = snapshotSource->tcpCountersRead();
        traffic.machine = machineSinceCensus;
        traffic.day = dayKey;
        traffic.period = monthKey;
        appTraffic.update(traffic);
        const qint64 now = monotonicMs();
        appTrafficIntervalMs = lastAppTrafficMs > 0 ? now - lastAppTrafficMs : 0;
        // A table without counters measured no connection: the next one's
        // bytes span both, and so do its interval and the machine's bytes.
        if (traffic.countersRead) {
            machineSinceCensus = {};
            lastAppTrafficMs = now;
        }
    } else if (quiet) {
        // No connection carried anything up to this reading: the next
        // census's bytes moved after it, and its rates are per second of that.
        lastAppTrafficMs = monotonicMs();
    }

    const quint64 total = saturatingAdd(download, upload);
    sessionBytes = saturatingAdd(sessionBytes, total);
    todayBytes = saturatingAdd(todayBytes, total);
    monthBytes = saturatingAdd(monthBytes, total);
    // The totals take the bytes; every rate shown is per second of the
    // interval actually measured, whatever the timer was set to.
    lastDownloadBytes = bytesPerSecond(download, lastTickIntervalMs, refreshIntervalMs);
    lastUploadBytes = bytesPerSecond(upload, lastTickIntervalMs, refreshIntervalMs);
    peakDownloadBytes = std::max(peakDownloadBytes, lastDownloadBytes);
    peakUploadBytes = std::max(peakUploadBytes, lastUploadBytes);

    recordHistoryTick(countedDay(dayKey, today), census ? &appTraffic.lastTick() : nullptr);
    if (miniMonitor)
        miniMonitor->setSpeeds(lastDownloadBytes, lastUploadBytes);
    // Nobody sees the tables of a hidden window: they are rebuilt when it is
    // shown again.
    const bool shown = !hiddenByUser();
    if (!shown)
        dashboardOutdated = true;
    if (tableRefresh.due(shown, census, shownFigures())) {
        refreshDashboard();
        refreshInterfacesPanel();
    }
    checkUsageAlerts();
    saveCountersWhenDue();
}

ShownFigures SonderiWindow::shownFigures() const {
    ShownFigures figures;
    figures.sessionBytes = sessionBytes;
    figures.todayBytes = todayBytes;
    figures.monthBytes = monthBytes;
    figures.limitBytes = monthlyLimitBytes;
    figures.downloadRate = lastDownloadBytes;
    figures.uploadRate = lastUploadBytes;
    figures.peakDownload = peakDownloadBytes;
    figures.peakUpload = peakUploadBytes;
    figures.dayKey = dayKey;
    figures.statusHeld = monotonicMs() < statusHeldUntilMs;
    figures.interfaces = interfaceTraffic;
    return figures;
}

bool SonderiWindow::appRate(quint32 pid, ByteCounts &perSecond) const {
    perSecond = {};
    const AppTrafficTick &tick = appTraffic.lastTick();
    if (!tick.available)
        return false;
    if (appTrafficStale)
        return true;
    perSecond = bytesPerSecondOf(tick.pids.value(pid), appTrafficIntervalMs, refreshIntervalMs);
    return true;
}

void SonderiWindow::resetSession() {
    appTraffic.resetSession();
    sessionBytes = 0;
    peakDownloadBytes = 0;
    peakUploadBytes = 0;
    showStatus(QStringLiteral("Session counters reset"));
    showToast(QStringLiteral("Session counters reset"));
    refreshDashboard();
}

void SonderiWindow::resetUsageCounters() {
    appTraffic.resetUsage();
    // The history keeps what was counted before; from now on the
    // applications' totals read back from it at start begin here.
    usageResetAt = quint64(std::max<qint64>(wallClockMs(), 1));
    usageResetThisRun = true;
    todayBytes = 0;
    monthBytes = 0;
    resetSession();
    saveSettings();
    updatePlanSummary();
}
