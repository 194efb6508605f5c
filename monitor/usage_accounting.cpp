#include "monitor/usage_accounting.h"

#include <algorithm>

QString allowancePeriodKey(const QDate &date, int renewalDay) {
    const int day = std::clamp(renewalDay, 1, 28);
    const QDate start = date.day() >= day ? date : date.addMonths(-1);
    return start.toString(QStringLiteral("yyyy-MM"));
}

InterfaceTraffic countInterfaceTraffic(QMap<QString, InterfaceCounters> &previous,
                                       const InterfaceTotals &reading) {
    InterfaceTraffic traffic;
    if (!reading.ok)
        return traffic;
    QMap<QString, InterfaceCounters> next;
    for (const InterfaceCounters &now : reading.interfaces) {
        const auto before = previous.constFind(now.key);
        if (before != previous.cend()) {
            if (now.rxBytes >= before->rxBytes)
                traffic.download += now.rxBytes - before->rxBytes;
            if (now.txBytes >= before->txBytes)
                traffic.upload += now.txBytes - before->txBytes;
        }
        next.insert(now.key, now);
    }
    previous = std::move(next);
    return traffic;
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
