// The window's side of the usage history: each tick's bytes go to the
// recorder, which writes them once a minute and at exit; the state of the
// history (paused, a file moved aside) is shown where the user sees it.
#include "app/sonderi_window.h"

#include "history/allowance_period.h"
#include "history/recorded_app_bytes.h"
#include "ui/mini_speed_widget.h"
#include "ui/rate_graph.h"
#include "ui/usage_chart.h"

#include <QLabel>
#include <QStandardPaths>

QString SonderiWindow::historyDatabasePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/history.sqlite");
}

void SonderiWindow::recordHistoryTick(const QDate &today, const AppTrafficTick *apps) {
    if (history) {
        const qint64 minute = historyMinuteOf(wallClockMs());
        // Exactly the bytes the tick added to the day and period totals, by
        // the name the user knows each interface by: none of one that has
        // just started to count, whose reading is only its baseline.
        for (const InterfaceTraffic &traffic : interfaceTraffic)
            if (traffic.inTotals)
                history->record(HistoryKind::Interface,
                                traffic.name.isEmpty() ? traffic.key : traffic.name, today, minute,
                                traffic.rxBytes, traffic.txBytes);
        // Each application's connections, as measured since the previous census.
        if (apps)
            for (auto it = apps->apps.cbegin(); it != apps->apps.cend(); ++it)
                history->record(HistoryKind::Application, it.key(), today, minute,
                                it.value().download, it.value().upload);
    }
    rateHistory.add(monotonicMs(), lastDownloadBytes, lastUploadBytes);
    refreshRateGraphs();
}

void SonderiWindow::startAppTotalsFromHistory() {
    // The history holds every earlier run's bytes (it is written at exit),
    // so the day and period totals go on from there instead of starting at
    // nothing with each start of the program. A history that opens only
    // later (its folder not there yet, the file locked for a while) holds
    // this run's bytes too once nothing is left unwritten: what it gives
    // back replaces the totals counted so far, and nothing is counted twice.
    if (!history || !history->store().isOpen() || history->hasPending())
        return;
    // After a reset during this run, everything earlier runs recorded came
    // before it and the accountant holds exactly what came since. The
    // history knows the reset only to the minute, and would give back what
    // its minute held before it.
    if (usageResetThisRun) {
        appTotalsFromHistory = true;
        return;
    }
    // The day the counters are on, as for the history's own day rows.
    const QDate today = countedDay(dayKey, currentDate());
    const QDate periodStart = allowancePeriodStart(today, renewalDay);
    // Bytes counted before the last reset of the usage counters stay out.
    const qint64 resetAt = qint64(usageResetAt);
    const qint64 now = wallClockMs();
    appTraffic.startTotals(today.toString(Qt::ISODate), allowancePeriodKey(today, renewalDay),
                           recordedAppBytes(history->store(), today, today, resetAt, now),
                           recordedAppBytes(history->store(), periodStart, today, resetAt, now));
    appTotalsFromHistory = true;
}

void SonderiWindow::refreshRateGraphs() {
    const QVector<RateSample> samples = rateHistory.samples();
    for (RateGraph *graph : {downloadGraph, uploadGraph})
        if (graph && graph->isVisible())
            graph->setSamples(samples);
    if (miniMonitor && miniMonitor->isVisible())
        miniMonitor->setRateSamples(samples);
}

void SonderiWindow::flushHistory() {
    if (!history)
        return;
    history->flush(countedDay(dayKey, currentDate()), historyMinuteOf(wallClockMs()),
                   monotonicMs());
    if (!appTotalsFromHistory)
        startAppTotalsFromHistory();
    showHistoryState();
}

void SonderiWindow::showHistoryState() {
    const QString notice = history ? history->takeNotice() : QString();
    if (!notice.isEmpty()) {
        historyNotice = notice;
        showToast(notice);
    }
    const bool paused = history && history->paused();
    // A pause is announced once when it begins; the History page keeps
    // showing it for as long as it lasts.
    if (paused && !historyPauseShown)
        showToast(history->pauseText());
    historyPauseShown = paused;
    if (historyStatusLabel) {
        const QString text = paused ? history->pauseText() : historyNotice;
        historyStatusLabel->setText(text);
        historyStatusLabel->setVisible(!text.isEmpty());
    }
    if (historyChart && historyChart->isVisible())
        refreshHistoryPage();
}
