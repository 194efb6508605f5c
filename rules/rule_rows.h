#pragma once

// Small helpers shared by the rule store, the rules table and the row menus.

#include "app/records.h"

#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

// The application name a row stands for, as the census and the rules know it.
// Column 0 shows the name made safe to display (see app/display_text.h), so
// the name itself travels in this role of the column's item.
constexpr int appNameRole = Qt::UserRole;
// Marks the one item of the Rules Manager's "No rules or active apps" row. The
// marker, not the text, tells that row apart: an application may carry any
// name, and an edit of the placeholder's cell must not turn it into one.
constexpr int placeholderRole = Qt::UserRole + 1;
// The process id of a dashboard row (0 on the This PC row).
constexpr int appPidRole = Qt::UserRole + 2;

// The Rules Manager's column of each application's current allowance period
// total, the last one.
constexpr int rulesPeriodColumn = 8;

// The application name of a table row: the name its column 0 item carries,
// else that item's trimmed text; empty when the cell has no item or holds the
// rules table's placeholder.
inline QString rowAppName(const QTableWidget *table, int row) {
    const QTableWidgetItem *nameItem = table ? table->item(row, 0) : nullptr;
    if (!nameItem || nameItem->data(placeholderRole).toBool())
        return QString();
    const QVariant name = nameItem->data(appNameRole);
    return name.isValid() ? name.toString() : nameItem->text().trimmed();
}
