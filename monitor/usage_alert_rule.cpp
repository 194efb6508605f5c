/*
 * Picks the alert for a usage share and records it in the caller's flags.
 */
#include "monitor/usage_alert_rule.h"

UsageAlert nextUsageAlert(double usage, int warningPercent, int criticalPercent,
                          UsageAlertsGiven &given) {
    if (usage >= criticalPercent / 100.0 && !given.critical) {
        given.critical = true;
        // Without this, the next call at the same usage would give the warning.
        given.warning = true;
        return UsageAlert::Critical;
    }
    if (usage >= warningPercent / 100.0 && !given.warning) {
        given.warning = true;
        return UsageAlert::Warning;
    }
    return UsageAlert::None;
}
