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
// Marks the dashboard's This PC row, which stands for the machine. A process
// may be called "This PC" or "System overview" too: the marker, not the text,
// tells the machine's row from that process's.
constexpr int machineRowRole = Qt::UserRole + 3;

// The Rules Manager's column of each application's current allowance period
// total, the last one.
constexpr int rulesPeriodColumn = 8;

// The application name of a table row: the name its column 0 item carries,
// exactly as the census made it; empty for a row that stands for no
// application (This PC, the row that says nothing matches, the rules
// table's placeholder) and when the cell has no item.
inline QString rowAppName(const QTableWidget *table, int row) {
    const QTableWidgetItem *nameItem = table ? table->item(row, 0) : nullptr;
    if (!nameItem || nameItem->data(placeholderRole).toBool())
        return QString();
    return nameItem->data(appNameRole).toString();
}

// Whether the row is the dashboard's This PC row.
inline bool isMachineRow(const QTableWidget *table, int row) {
    const QTableWidgetItem *nameItem = table ? table->item(row, 0) : nullptr;
    return nameItem && nameItem->data(machineRowRole).toBool();
}
