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

// Starts the day's total afresh on a later day and the period's total on a
// later allowance period. A date before the stored day or period (a clock
// set wrong, then put right) resets nothing: the counts go on accruing into
// the stored day and period until the clock passes them again. A stored key
// that names no date takes today's, its count kept. True when a new period
// began.
bool rollUsageCounters(StoredSettings &values, const QDate &today);

// The day the day's total is counted on: `today`, or the stored day while
// the clock is behind it (see rollUsageCounters). The history's day rows
// follow it, so they hold what the day and period totals hold, and none is
// ever later than the day the counters have reached.
QDate countedDay(const QString &dayKey, const QDate &today);

// a + b, or the largest value where that does not fit: a counter stops at
// its maximum instead of wrapping round to a small number.
quint64 saturatingAdd(quint64 a, quint64 b);
