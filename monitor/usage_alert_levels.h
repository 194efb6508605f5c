#pragma once

// Which allowance alert is due after a tick.

#include "app/settings_table.h"

enum class UsageAlert { None, Warning, Critical };

// The alert to give now, given what has been given in this period. At most
// one per tick; the critical alert counts as the warning too, so once it is
// given (and recorded in both flags) the warning never follows. Nothing with
// alerts switched off. An allowance of 0 counts as one byte, so any usage
// reaches both levels.
UsageAlert dueUsageAlert(const StoredSettings &settings, bool warningSent, bool criticalSent);
