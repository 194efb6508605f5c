#pragma once

// Which applications the dashboard table lists.

#include "app/records.h"

#include <QMap>
#include <QString>
#include <QVector>

// The applications of the census that pass the view tab (every tab lists all
// but "Rule List", which lists those with a limit or block, and "Blocker",
// which lists the blocked ones), the filter ("All", "Active", "Limited",
// "Blocked", "High Priority") and the search text (found in the name
// ignoring case, or in the process id's digits), in census order, at most
// `maxRows` of them. An unknown tab or filter lists nothing.
QVector<const AppUsage *> dashboardRows(const QVector<AppUsage> &apps,
                                        const QMap<QString, AppRule> &rules, const QString &tab,
                                        const QString &filter, const QString &search, int maxRows);
