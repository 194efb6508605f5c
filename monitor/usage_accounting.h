#pragma once

// The usage counters: traffic from two readings of the interface counters,
// and the calendar of the day and allowance-period totals.

#include "app/settings_table.h"
#include "monitor/network_snapshot.h"

#include <QDate>
#include <QMap>
#include <QString>

// The allowance period a date belongs to, as "yyyy-MM": the month in which the
// period that contains `date` began, periods starting on `renewalDay`.
QString allowancePeriodKey(const QDate &date, int renewalDay);

struct InterfaceTraffic {
    quint64 download = 0;
    quint64 upload = 0;
    // The same per interface with traffic (rxBytes/txBytes hold the deltas),
    // for the usage history's rows per interface.
    QVector<InterfaceCounters> perInterface;
};

// The bytes received and sent since `previous`, the counters of each
// interface at the last good reading (keyed as the source keys them), which
// then become those of `reading`. Only interfaces present in both readings
// count, so an interface that appears brings no false traffic; a counter that
// went down (driver reset) counts 0. A failed reading counts nothing and keeps
// the last good baseline, so the next good reading does not count the
// interfaces' whole lifetime.
InterfaceTraffic countInterfaceTraffic(QMap<QString, InterfaceCounters> &previous,
                                       const InterfaceTotals &reading);

// Starts the day's total afresh on a later day and the period's total on a
// later allowance period. A date before the stored day or period (a clock
// set wrong, then put right) resets nothing: the counts go on accruing into
// the stored day and period until the clock passes them again. A stored key
// that names no date takes today's, its count kept. True when a new period
// began.
bool rollUsageCounters(StoredSettings &values, const QDate &today);

// a + b, or the largest value where that does not fit: a counter stops at
// its maximum instead of wrapping round to a small number.
quint64 saturatingAdd(quint64 a, quint64 b);
