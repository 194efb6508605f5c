#include "monitor/usage_accounting.h"

#include <algorithm>

QString allowancePeriodKey(const QDate &date, int renewalDay) {
    const int day = std::clamp(renewalDay, 1, 28);
    const QDate start = date.day() >= day ? date : date.addMonths(-1);
    return start.toString(QStringLiteral("yyyy-MM"));
}

bool rollUsageCounters(StoredSettings &values, const QDate &today) {
    const QString dayText = today.toString(Qt::ISODate);
    const QString periodText = allowancePeriodKey(today, values.renewalDay);
    if (values.dayKey != dayText) {
        values.dayKey = dayText;
        values.todayBytes = 0;
    }
    if (values.monthKey == periodText)
        return false;
    values.monthKey = periodText;
    values.monthBytes = 0;
    return true;
}
