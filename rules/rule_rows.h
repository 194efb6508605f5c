#pragma once

// Small helpers shared by the rule store, the rules table and the row menus.

#include "app/records.h"

#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

// Marks the one item of the Rules Manager's "No rules or active apps" row. The
// marker, not the text, tells that row apart: an application may carry any
// name, and an edit of the placeholder's cell must not turn it into one.
constexpr int placeholderRole = Qt::UserRole + 1;

// The application name of a table row: the trimmed text of column 0, empty
// when the cell has no item or holds the rules table's placeholder.
inline QString rowAppName(const QTableWidget *table, int row) {
    const QTableWidgetItem *nameItem = table ? table->item(row, 0) : nullptr;
    if (!nameItem || nameItem->data(placeholderRole).toBool())
        return QString();
    return nameItem->text().trimmed();
}
