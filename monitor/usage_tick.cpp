#include "app/sonderi_window.h"

#include "ui/mini_speed_widget.h"

#include <QLabel>

#include <algorithm>

void SonderiWindow::takeInterfaceReading(quint64 &download, quint64 &upload) {
    const InterfaceTotals reading = snapshotSource->readInterfaceTotals();
    const InterfaceTraffic traffic = countInterfaceTraffic(previousInterfaces, reading);
    download = traffic.download;
    upload = traffic.upload;
    lastInterfaceDeltas = traffic.perInterface;
    if (!reading.ok)
        return;
    currentRxBytes = reading.rxBytes;
    currentTxBytes = reading.txBytes;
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
    peakDownloadBytes = std::max(peakDownloadBytes, download);
    peakUploadBytes = std::max(peakUploadBytes, upload);
    lastDownloadBytes = download;
    lastUploadBytes = upload;

    recordHistoryTick(today);
    if (miniMonitor)
        miniMonitor->setSpeeds(download, upload);
    // Nobody sees the tables of a hidden window: they are rebuilt when it is
    // shown again.
    if (hiddenByUser())
        dashboardOutdated = true;
    else
        refreshDashboard();
    checkUsageAlerts();
    saveCountersWhenDue();
}

void SonderiWindow::resetSession() {
    sessionBytes = 0;
    peakDownloadBytes = 0;
    peakUploadBytes = 0;
    if (statusLabel)
        statusLabel->setText(QStringLiteral("Session counters reset"));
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
