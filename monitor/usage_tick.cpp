#include "app/sonderi_window.h"

#include "ui/mini_speed_widget.h"

#include <QLabel>

#include <algorithm>

void SonderiWindow::takeInterfaceReading(quint64 &download, quint64 &upload) {
    download = 0;
    upload = 0;
    const InterfaceTotals reading = snapshotSource->readInterfaceTotals();
    // A failed reading counts nothing and keeps the last good baseline, so the
    // next good reading does not count the interfaces' whole lifetime.
    if (!reading.ok)
        return;
    QMap<QString, InterfaceCounters> next;
    lastInterfaceDeltas.clear();
    for (const InterfaceCounters &now : reading.interfaces) {
        const auto before = previousInterfaces.constFind(now.key);
        // An interface seen for the first time only sets its baseline; a
        // counter that went down (driver reset) counts 0 for this tick.
        if (before != previousInterfaces.cend()) {
            InterfaceCounters delta{now.key, 0, 0};
            if (now.rxBytes >= before->rxBytes)
                delta.rxBytes = now.rxBytes - before->rxBytes;
            if (now.txBytes >= before->txBytes)
                delta.txBytes = now.txBytes - before->txBytes;
            download += delta.rxBytes;
            upload += delta.txBytes;
            if (delta.rxBytes > 0 || delta.txBytes > 0)
                lastInterfaceDeltas.push_back(delta);
        }
        next.insert(now.key, now);
    }
    previousInterfaces = std::move(next);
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
    apps = scanApplications();
    detectNewApps();

    const QDate today = currentDate();
    const QString dayText = today.toString(Qt::ISODate);
    const QString periodText = allowancePeriodKey(today, renewalDay);
    if (dayKey != dayText) {
        dayKey = dayText;
        todayBytes = 0;
    }
    if (monthKey != periodText) {
        monthKey = periodText;
        monthBytes = 0;
        warningAlertSent = false;
        criticalAlertSent = false;
    }

    const quint64 total = download + upload;
    sessionBytes += total;
    todayBytes += total;
    monthBytes += total;
    peakDownloadBytes = std::max(peakDownloadBytes, download);
    peakUploadBytes = std::max(peakUploadBytes, upload);
    lastDownloadBytes = download;
    lastUploadBytes = upload;

    recordHistoryTick(today);
    if (miniMonitor)
        miniMonitor->setSpeeds(download, upload);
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
