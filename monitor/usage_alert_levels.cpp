/*
 * Compares the used share of the allowance with two configured percentages, changing no state.
 */
#include "monitor/usage_alert_levels.h"

#include <algorithm>

UsageAlert dueUsageAlert(const StoredSettings &settings, bool warningSent, bool criticalSent) {
    if (!settings.notificationsEnabled)
        return UsageAlert::None;
    const double usage = static_cast<double>(settings.monthBytes) /
                         static_cast<double>(std::max<quint64>(settings.monthlyLimitBytes, 1));
    if (usage >= settings.notify95 / 100.0 && !criticalSent)
        return UsageAlert::Critical;
    // Also reached at critical usage once criticalSent is set, so the caller must have set
    // warningSent with it.
    if (usage >= settings.notify80 / 100.0 && !warningSent)
        return UsageAlert::Warning;
    return UsageAlert::None;
}
