/*
 * Works out which allowance period a date falls in and extends the usage so far in a straight line
 * to the end of that period. The forecast takes its bounds from the two period functions, and the
 * text function words the result with byte counts rounded for reading. No state is kept between
 * calls, so a result depends on the arguments alone.
 */
#include "history/allowance_period.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

QDate allowancePeriodStart(const QDate &date, int renewalDay) {
    // Day 28 exists in every month, so the date built below is valid in February too.
    const int day = std::clamp(renewalDay, 1, 28);
    // With renewal day 15, 10 March belongs to the period that began on 15 February.
    const QDate month = date.day() >= day ? date : date.addMonths(-1);
    return QDate(month.year(), month.month(), day);
}

QDate allowancePeriodEnd(const QDate &date, int renewalDay) {
    return allowancePeriodStart(date, renewalDay).addMonths(1).addDays(-1);
}

AllowanceForecast forecastAllowance(quint64 usedInPeriod, const QDateTime &now, int renewalDay,
                                    quint64 allowance) {
    const QDate today = now.date();
    const QDate start = allowancePeriodStart(today, renewalDay);
    AllowanceForecast f;
    f.periodEnd = allowancePeriodEnd(today, renewalDay);
    f.used = usedInPeriod;
    f.allowance = allowance;
    // Both the first and the last day count, hence the 1 added.
    const double periodDays = double(start.daysTo(f.periodEnd) + 1);
    // Elapsed time in days, today counted by the part of it that has passed;
    // at least an hour, so the first minutes of a period do not project wildly.
    const double todayPart = std::clamp(now.time().msecsSinceStartOfDay() / 86400000.0, 0.0, 1.0);
    const double elapsed = std::max(double(start.daysTo(today)) + todayPart, 1.0 / 24.0);
    const double perDay = double(usedInPeriod) / elapsed;
    f.projected = quint64(std::llround(std::max(perDay * periodDays, double(usedInPeriod))));
    if (allowance > 0 && f.projected > allowance && perDay > 0) {
        if (usedInPeriod >= allowance) {
            f.runsOut = today;
        } else {
            const double daysLeft = double(allowance - usedInPeriod) / perDay;
            // At noon (0.5), 0.4 days left still ends today, while 0.6 days left makes 1.1 and
            // gives tomorrow.
            f.runsOut = today.addDays(qint64(std::floor(todayPart + daysLeft)));
        }
    }
    return f;
}

QString formatRoundedBytes(quint64 bytes) {
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // Stops at TB, so larger counts show as thousands of TB.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    if (unit == 0 || value >= 10.0)
        return QStringLiteral("%1 %2").arg(std::llround(value)).arg(QLatin1String(units[unit]));
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString forecastText(const AllowanceForecast &forecast) {
    const QString end = QLocale::c().toString(forecast.periodEnd, QStringLiteral("d MMMM"));
    if (forecast.allowance == 0)
        return QStringLiteral("At this pace: %1 by %2")
            .arg(formatRoundedBytes(forecast.projected), end);
    return QStringLiteral("At this pace: %1 of %2 by %3")
        .arg(formatRoundedBytes(forecast.projected), formatRoundedBytes(forecast.allowance), end);
}
