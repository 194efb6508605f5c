#pragma once

// The calendar of the usage counters.

#include <QDate>
#include <QString>

// The allowance period a date belongs to, as "yyyy-MM": the month in which the
// period that contains `date` began, periods starting on `renewalDay`.
QString allowancePeriodKey(const QDate &date, int renewalDay);
