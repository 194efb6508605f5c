#pragma once

// The allowance period (the span between two renewal days) and the forecast
// of its usage at the current pace.

#include <QDate>
#include <QDateTime>
#include <QString>

// First and last day of the period that contains `date`; periods start on
// `renewalDay` (1..28, clamped) of each month.
QDate allowancePeriodStart(const QDate &date, int renewalDay);
QDate allowancePeriodEnd(const QDate &date, int renewalDay);

struct AllowanceForecast {
    QDate periodEnd;
    quint64 used = 0;      // so far in this period
    quint64 projected = 0; // at the period's end, at the pace so far
    quint64 allowance = 0;
    // The day the allowance runs out at this pace; invalid when it lasts.
    QDate runsOut;
};

// Extrapolates `usedInPeriod` from the time elapsed since the period began
// (`now` in local time) to the end of its last day.
AllowanceForecast forecastAllowance(quint64 usedInPeriod, const QDateTime &now, int renewalDay,
                                    quint64 allowance);

// "At this pace: 187 GB of 100 GB by 14 January".
QString forecastText(const AllowanceForecast &forecast);

// Byte count in whole units from 10 units up ("187 GB"), one decimal below
// ("4.5 GB"); units step by 1024 as everywhere in the program.
QString formatRoundedBytes(quint64 bytes);
