#pragma once

// Each application's bytes as the usage history recorded them over a span of
// local days, from which the day and period totals start again at each start
// of the program. After "Reset usage counters" only what was recorded since
// the reset counts; the history itself keeps every row.

#include "history/history_store.h"
#include "monitor/app_traffic_accountant.h"

#include <QDate>
#include <QHash>
#include <QString>

// Each application's bytes over the local days [from, to], less what came
// before `resetAtMs` (ms since the Unix epoch; 0: never reset). A reset before
// `from` takes nothing away. Of the reset's own local day only the finer rows
// from the reset on count: the minute rows while they are kept (`nowMs` says
// whether they still are), the hour rows after that, so what the reset's
// minute or hour held before the reset still counts.
QHash<QString, ByteCounts> recordedAppBytes(const HistoryStore &store, const QDate &from,
                                            const QDate &to, qint64 resetAtMs, qint64 nowMs);
