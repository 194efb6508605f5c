#pragma once

// Which usage alert a tick gives: the decision apart from the toast and the
// tray balloon that show it.

enum class UsageAlert { None, Warning, Critical };

// The alerts already given in this allowance period.
struct UsageAlertsGiven {
    bool warning = false;
    bool critical = false;
};

// The alert that `usage` (the used share of the allowance, 1.0 = all of it)
// calls for, given the two levels in percent and what was already given;
// `given` is updated. The critical alert covers the warning: usage that jumps
// past both levels gives the critical alert alone, never the lower one after.
UsageAlert nextUsageAlert(double usage, int warningPercent, int criticalPercent,
                          UsageAlertsGiven &given);
