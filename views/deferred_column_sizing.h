#pragma once

// Rebuilding a shown table item by item: every new item makes the view ask
// where the item's cell is, and a header with columns that size to their
// contents answers that only after measuring every row of those columns
// again. A rebuild of n rows thus measured n * n cells. While this guard
// lives, those columns keep their widths from the first changed cell on;
// when it ends they size to their contents again, once, for the finished
// table, so the widths come out the same as before. A rebuild that changes
// no cell measures nothing. The guards alive for a table are kept on the
// table itself, innermost first.

#include "views/column_fit.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVariant>
#include <QVector>

class DeferredColumnSizing {
public:
    explicit DeferredColumnSizing(QTableWidget *table) : m_table(table), m_outer(innermost(table)) {
        if (m_table)
            m_table->setProperty(guardProperty, QVariant::fromValue<void *>(this));
    }

    ~DeferredColumnSizing() {
        if (!m_table)
            return;
        m_table->setProperty(guardProperty, QVariant::fromValue<void *>(m_outer));
        if (!m_held)
            return;
        QHeaderView *header = m_table->horizontalHeader();
        for (int column : m_columns)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        // A table whose widths are fitted to its contents is measured once,
        // for the finished table, too.
        if (ColumnFit *fit = ColumnFit::of(m_table))
            fit->refit();
    }

    DeferredColumnSizing(const DeferredColumnSizing &) = delete;
    DeferredColumnSizing &operator=(const DeferredColumnSizing &) = delete;

    // To be called before anything that changes what `table` shows (an item
    // set, rows added or removed) during its rebuild: holds its content-sized
    // columns if a guard for it is alive.
    static void beforeChange(QTableWidget *table) {
        if (DeferredColumnSizing *guard = innermost(table))
            guard->hold();
    }

private:
    static constexpr const char *guardProperty = "_kelvo_deferredColumnSizing";

    static DeferredColumnSizing *innermost(const QTableWidget *table) {
        return table ? static_cast<DeferredColumnSizing *>(
                           table->property(guardProperty).value<void *>())
                     : nullptr;
    }

    void hold() {
        if (m_held || !m_table)
            return;
        m_held = true;
        QHeaderView *header = m_table->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            if (header->sectionResizeMode(column) == QHeaderView::ResizeToContents) {
                m_columns.append(column);
                header->setSectionResizeMode(column, QHeaderView::Interactive);
            }
        }
    }

    QTableWidget *m_table;
    DeferredColumnSizing *m_outer; // the table's guard alive before this one
    bool m_held = false;
    QVector<int> m_columns;
};
