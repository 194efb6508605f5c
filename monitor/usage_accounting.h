#pragma once

// The calendar of the day and allowance-period totals (the traffic between
// two interface readings is counted in counted_interfaces.h).

#include "app/settings_table.h"
#include "monitor/network_snapshot.h"

#include <QDate>
#include <QMap>
#include <QString>

// The allowance period a date belongs to, as "yyyy-MM": the month in which the
// period that contains `date` began, periods starting on `renewalDay`.
QString allowancePeriodKey(const QDate &date, int renewalDay);

// Starts the day's total afresh on a new day and the period's total on a new
// allowance period. True when a new period began.
bool rollUsageCounters(StoredSettings &values, const QDate &today);
