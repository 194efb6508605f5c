#include "monitor/usage_accounting.h"

#include "history/allowance_period.h"

#include <algorithm>
#include <limits>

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

quint64 saturatingAdd(quint64 a, quint64 b) {
    return b > std::numeric_limits<quint64>::max() - a ? std::numeric_limits<quint64>::max()
                                                       : a + b;
}
