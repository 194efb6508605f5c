#include "monitor/usage_accounting.h"

#include "history/allowance_period.h"

QString allowancePeriodKey(const QDate &date, int renewalDay) {
    return allowancePeriodStart(date, renewalDay).toString(QStringLiteral("yyyy-MM"));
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
            InterfaceCounters delta{now.key, 0, 0};
            if (now.rxBytes >= before->rxBytes)
                delta.rxBytes = now.rxBytes - before->rxBytes;
            if (now.txBytes >= before->txBytes)
                delta.txBytes = now.txBytes - before->txBytes;
            traffic.download += delta.rxBytes;
            traffic.upload += delta.txBytes;
            if (delta.rxBytes > 0 || delta.txBytes > 0)
                traffic.perInterface.push_back(delta);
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
