/*
 * Shows the alert that is due as a toast and, when there is a tray icon, a balloon, after
 * recording it in the flags that tick() clears when a new period begins.
 */
#include "app/sonderi_window.h"
#include "monitor/usage_alert_levels.h"

void SonderiWindow::checkUsageAlerts() {
    const UsageAlert alert = dueUsageAlert(*this, warningAlertSent, criticalAlertSent);
    if (alert == UsageAlert::None)
        return;
    const bool critical = alert == UsageAlert::Critical;
    // The percentage shown is the configured level, not the measured usage: 97 % used with
    // notify95 at 90 reads 90%.
    const int percent = critical ? notify95 : notify80;
    // Giving the critical alert counts as giving the warning too: the lower
    // alert never follows it.
    warningAlertSent = true;
    if (critical)
        criticalAlertSent = true;
    showToast((critical ? QStringLiteral("Critical usage: %1% reached")
                        : QStringLiteral("Warning usage: %1% reached"))
                  .arg(percent));
    if (trayIcon)
        trayIcon->showMessage(
            critical ? QStringLiteral("Monthly data almost finished")
                     : QStringLiteral("High internet usage"),
            QStringLiteral("You have used %1% of your monthly package.").arg(percent),
            QSystemTrayIcon::Warning, 4000);
}
