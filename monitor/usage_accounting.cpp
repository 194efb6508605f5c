#include "monitor/usage_accounting.h"

#include "history/allowance_period.h"

QString allowancePeriodKey(const QDate &date, int renewalDay) {
    return allowancePeriodStart(date, renewalDay).toString(QStringLiteral("yyyy-MM"));
}
