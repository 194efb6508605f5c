#include "monitor/usage_accounting.h"

#include <algorithm>

QString allowancePeriodKey(const QDate &date, int renewalDay) {
    const int day = std::clamp(renewalDay, 1, 28);
    const QDate start = date.day() >= day ? date : date.addMonths(-1);
    return start.toString(QStringLiteral("yyyy-MM"));
}
