#include "app/sonderi_window.h"

#include "ui/mini_speed_widget.h"

#include <QLabel>

#include <algorithm>

void SonderiWindow::takeInterfaceReading(quint64 &download, quint64 &upload) {
    download = 0;
    upload = 0;
    const InterfaceTotals reading = snapshotSource->readInterfaceTotals();
    // A failed reading counts nothing and keeps the last good baseline, so the
    // next good reading does not count the interfaces' whole lifetime; its
    // interval runs from that baseline too.
    if (!reading.ok)
        return;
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
}

void SonderiWindow::tick() {
    if (paused)
        return;
    quint64 download = 0;
    quint64 upload = 0;
    takeInterfaceReading(download, upload);
    const bool watched = !hiddenByUser() || (miniMonitor && miniMonitor->isVisible());
    if (censusSchedule.due(watched, monotonicMs())) {
        apps = scanApplications();
        detectNewApps();
    }

    // One date for the whole tick: the counters and the history's day row
    // must agree on the day these bytes belong to.
    const QDate today = currentDate();
    if (rollUsageCounters(*this, today)) {
        warningAlertSent = false;
        criticalAlertSent = false;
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

    recordHistoryTick(today);
    if (miniMonitor)
        miniMonitor->setSpeeds(lastDownloadBytes, lastUploadBytes);
    // Nobody sees the tables of a hidden window: they are rebuilt when it is
    // shown again.
    if (hiddenByUser()) {
        dashboardOutdated = true;
    } else {
        refreshDashboard();
        refreshInterfacesPanel();
    }
    checkUsageAlerts();
    saveCountersWhenDue();
}

void SonderiWindow::resetSession() {
    sessionBytes = 0;
    peakDownloadBytes = 0;
    peakUploadBytes = 0;
    showStatus(QStringLiteral("Session counters reset"));
    showToast(QStringLiteral("Session counters reset"));
    refreshDashboard();
}

void SonderiWindow::resetUsageCounters() {
    todayBytes = 0;
    monthBytes = 0;
    resetSession();
    saveSettings();
    updatePlanSummary();
}
