#include "app/sonderi_window.h"

#include <algorithm>

void SonderiWindow::checkUsageAlerts() {
    if (!notificationsEnabled)
        return;

    // An allowance of 0 counts as one byte, so any usage reaches both levels.
    const double usage = static_cast<double>(monthBytes) /
                         static_cast<double>(std::max<quint64>(monthlyLimitBytes, 1));
    const QString trayText = QStringLiteral("You have used %1% of your monthly package.");

    // At most one alert per call: when both levels were passed since the last
    // tick, the critical one comes now and the warning at the next tick.
    if (usage >= notify95 / 100.0 && !criticalAlertSent) {
        criticalAlertSent = true;
        showToast(QStringLiteral("Critical usage: %1% reached").arg(notify95));
        if (trayIcon)
            trayIcon->showMessage(QStringLiteral("Monthly data almost finished"),
                                  trayText.arg(notify95), QSystemTrayIcon::Warning, 4000);
        return;
    }
    if (usage >= notify80 / 100.0 && !warningAlertSent) {
        warningAlertSent = true;
        showToast(QStringLiteral("Warning usage: %1% reached").arg(notify80));
        if (trayIcon)
            trayIcon->showMessage(QStringLiteral("High internet usage"), trayText.arg(notify80),
                                  QSystemTrayIcon::Warning, 4000);
    }
}
