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
    const qint64 now = monotonicMs();
    lastTickIntervalMs = now - lastReadingMs;
    lastReadingMs = now;
    QMap<QString, InterfaceCounters> next;
    for (const InterfaceCounters &now : reading.interfaces) {
        const auto before = previousInterfaces.constFind(now.key);
        // An interface seen for the first time only sets its baseline; a
        // counter that went down (driver reset) counts 0 for this tick.
        if (before != previousInterfaces.cend()) {
            if (now.rxBytes >= before->rxBytes)
                download += now.rxBytes - before->rxBytes;
            if (now.txBytes >= before->txBytes)
                upload += now.txBytes - before->txBytes;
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
    // The closings first: each one then belongs to a socket of an earlier
    // dump or to one that opened since, never to one of the dump below.
    const ClosedTcpSockets closed = snapshotSource->takeClosedTcpSockets();
    takeInterfaceReading(download, upload);
    QVector<TcpSocketRow> tcpRows;
    apps = scanApplications(&tcpRows);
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

    AppTrafficReading traffic = appTrafficReading(tcpRows, closed, apps);
    traffic.machine = {download, upload};
    traffic.day = dayText;
    traffic.period = periodText;
    appTraffic.update(traffic);

    const quint64 total = download + upload;
    sessionBytes += total;
    todayBytes += total;
    monthBytes += total;
    peakDownloadBytes = std::max(peakDownloadBytes, download);
    peakUploadBytes = std::max(peakUploadBytes, upload);
    lastDownloadBytes = download;
    lastUploadBytes = upload;

    if (miniMonitor)
        miniMonitor->setSpeeds(download, upload);
    refreshDashboard();
    checkUsageAlerts();
    saveCountersWhenDue();
}

bool SonderiWindow::appRate(quint32 pid, ByteCounts &perSecond) const {
    perSecond = {};
    const AppTrafficTick &tick = appTraffic.lastTick();
    if (!tick.available)
        return false;
    perSecond = bytesPerSecondOf(tick.pids.value(pid), lastTickIntervalMs, refreshIntervalMs);
    return true;
}

void SonderiWindow::resetSession() {
    appTraffic.resetSession();
    sessionBytes = 0;
    peakDownloadBytes = 0;
    peakUploadBytes = 0;
    if (statusLabel)
        statusLabel->setText(QStringLiteral("Session counters reset"));
    showToast(QStringLiteral("Session counters reset"));
    refreshDashboard();
}

void SonderiWindow::resetUsageCounters() {
    appTraffic.resetUsage();
    todayBytes = 0;
    monthBytes = 0;
    resetSession();
    saveSettings();
    updatePlanSummary();
}
