#pragma once

// Rebuilding a table cell by cell while keeping the items whose cell would
// come out exactly as it is. Replacing an unchanged item changes nothing on
// screen, but the view repaints the cell and a content-sized column measures
// every row again, each tick, for nothing.

#include "app/display_text.h"
#include "views/deferred_column_sizing.h"

#include <QIcon>
#include <QTableWidget>
#include <QTextDocument>

// How a cell editor opens in this program's tables: only from the user's own
// action on that cell, a double click or a key typed while the table has the
// focus. Never when the current cell merely changes (the rebuilds move it when
// rows come and go, and a right click moves it too): the editor would open by
// itself, take the focus, and whatever the user typed next would be saved.
inline QAbstractItemView::EditTriggers userEditTriggers() {
    return QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
           QAbstractItemView::AnyKeyPressed;
}

// The tooltip of a name cell: the whole name and, when known, the path, on
// lines of their own; plain text whatever they hold.
inline QString nameToolTip(const QString &name, const QString &path) {
    QString text = displayText(name);
    if (!path.isEmpty())
        text += QLatin1Char('\n') + displayText(path);
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

// True when the two items look and behave the same as far as this program's
// tables go: the properties their rebuilds set (text, icon, colours,
// alignment, check box, flags, the first application-defined roles) and the
// ones a user can edit (text, check box). A table that sets another role
// must add it here.
inline bool sameCell(const QTableWidgetItem &a, const QTableWidgetItem &b) {
    // Most likely to differ first.
    static const int roles[] = {Qt::DisplayRole,    Qt::CheckStateRole,    Qt::ForegroundRole,
                                Qt::BackgroundRole, Qt::TextAlignmentRole, Qt::ToolTipRole,
                                Qt::UserRole,       Qt::UserRole + 1,      Qt::UserRole + 2,
                                Qt::UserRole + 3};
    if (a.flags() != b.flags())
        return false;
    for (int role : roles)
        if (a.data(role) != b.data(role))
            return false;
    return a.icon().cacheKey() == b.icon().cacheKey();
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

// True while the user has a cell editor open in `table`. Editors live on the
// viewport and are hidden as soon as the edit ends.
inline bool editorOpen(const QTableWidget *table) {
    for (const QWidget *child :
         table->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            return true;
    }
    return false;
}

// QTableWidget::clearContents for a rebuild under a DeferredColumnSizing
// guard: every item goes, and with them any open editor.
inline void clearForRebuild(QTableWidget *table) {
    DeferredColumnSizing::beforeChange(table);
    table->clearContents();
}

// QTableWidget::setRowCount for a rebuild under a DeferredColumnSizing guard.
inline void setRowCountForRebuild(QTableWidget *table, int rows) {
    if (table->rowCount() == rows)
        return;
    DeferredColumnSizing::beforeChange(table);
    table->setRowCount(rows);
}
