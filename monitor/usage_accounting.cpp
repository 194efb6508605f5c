#include "monitor/usage_accounting.h"

#include <algorithm>
#include <limits>

QString allowancePeriodKey(const QDate &date, int renewalDay) {
    const int day = std::clamp(renewalDay, 1, 28);
    const QDate start = date.day() >= day ? date : date.addMonths(-1);
    return start.toString(QStringLiteral("yyyy-MM"));
}

namespace {

// Moves a counter to the key `now` when that is later than its stored key
// (both of `format`); true when it started afresh.
bool rollForward(QString &key, quint64 &count, const QString &now, const QString &format) {
    const QDate stored = QDate::fromString(key, format);
    if (!stored.isValid()) {
        // No date to compare with: adopt the current one, keep the count.
        key = now;
        return false;
    }
    if (QDate::fromString(now, format) <= stored)
        return false;
    key = now;
    count = 0;
    return true;
}

} // namespace

bool rollUsageCounters(StoredSettings &values, const QDate &today) {
    rollForward(values.dayKey, values.todayBytes, today.toString(Qt::ISODate),
                QStringLiteral("yyyy-MM-dd"));
    return rollForward(values.monthKey, values.monthBytes,
                       allowancePeriodKey(today, values.renewalDay), QStringLiteral("yyyy-MM"));
}

QDate countedDay(const QString &dayKey, const QDate &today) {
    const QDate stored = QDate::fromString(dayKey, Qt::ISODate);
    return stored.isValid() && stored > today ? stored : today;
}

quint64 saturatingAdd(quint64 a, quint64 b) {
    return b > std::numeric_limits<quint64>::max() - a ? std::numeric_limits<quint64>::max()
                                                       : a + b;
}
