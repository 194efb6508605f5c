#pragma once

// Rebuilding a table cell by cell while keeping the items whose cell would
// come out exactly as it is. Replacing an unchanged item changes nothing on
// screen, but the view repaints the cell and a content-sized column measures
// every row again, each tick, for nothing.

#include "views/deferred_column_sizing.h"

#include <QIcon>
#include <QTableWidget>

// True when the two items look and behave the same: every property a table
// rebuild sets or a user can edit (texts, icon, colours, font, alignment,
// check box, flags) and the first application-defined roles.
inline bool sameCell(const QTableWidgetItem &a, const QTableWidgetItem &b) {
    static const int roles[] = {Qt::DisplayRole,    Qt::ToolTipRole,    Qt::StatusTipRole,
                                Qt::WhatsThisRole,  Qt::FontRole,       Qt::TextAlignmentRole,
                                Qt::BackgroundRole, Qt::ForegroundRole, Qt::CheckStateRole,
                                Qt::SizeHintRole};
    constexpr int userRoles = 16;
    if (a.flags() != b.flags() || a.icon().cacheKey() != b.icon().cacheKey())
        return false;
    for (int role : roles)
        if (a.data(role) != b.data(role))
            return false;
    for (int role = Qt::UserRole; role < Qt::UserRole + userRoles; ++role)
        if (a.data(role) != b.data(role))
            return false;
    return true;
}

// Puts `item` into the cell, unless the cell's current item is the same: then
// `item` is deleted and the current one stays. The table owns what it keeps.
inline void setCell(QTableWidget *table, int row, int column, QTableWidgetItem *item) {
    const QTableWidgetItem *current = table->item(row, column);
    if (current && sameCell(*current, *item)) {
        delete item;
        return;
    }
    DeferredColumnSizing::beforeChange(table);
    table->setItem(row, column, item);
}

// Leaves the cell without an item.
inline void clearCell(QTableWidget *table, int row, int column) {
    if (!table->item(row, column))
        return;
    DeferredColumnSizing::beforeChange(table);
    delete table->takeItem(row, column);
}

// QTableWidget::setRowCount for a rebuild under a DeferredColumnSizing guard.
inline void setRowCountForRebuild(QTableWidget *table, int rows) {
    if (table->rowCount() == rows)
        return;
    DeferredColumnSizing::beforeChange(table);
    table->setRowCount(rows);
}
