#include "app/sonderi_window.h"
#include "monitor/usage_alert_rule.h"

#include <algorithm>

void SonderiWindow::checkUsageAlerts() {
    if (!notificationsEnabled)
        return;

    // An allowance of 0 counts as one byte, so any usage reaches both levels.
    const double usage = static_cast<double>(monthBytes) /
                         static_cast<double>(std::max<quint64>(monthlyLimitBytes, 1));
    const QString trayText = QStringLiteral("You have used %1% of your monthly package.");

    UsageAlertsGiven given{warningAlertSent, criticalAlertSent};
    const UsageAlert alert = nextUsageAlert(usage, notify80, notify95, given);
    warningAlertSent = given.warning;
    criticalAlertSent = given.critical;

    if (alert == UsageAlert::Critical) {
        showToast(QStringLiteral("Critical usage: %1% reached").arg(notify95));
        if (trayIcon)
            trayIcon->showMessage(QStringLiteral("Monthly data almost finished"),
                                  trayText.arg(notify95), QSystemTrayIcon::Warning, 4000);
    } else if (alert == UsageAlert::Warning) {
        showToast(QStringLiteral("Warning usage: %1% reached").arg(notify80));
        if (trayIcon)
            trayIcon->showMessage(QStringLiteral("High internet usage"), trayText.arg(notify80),
                                  QSystemTrayIcon::Warning, 4000);
    }
}
