#pragma once

// Rebuilding a shown table item by item: every new item makes the view ask
// where the item's cell is, and a header with columns that size to their
// contents answers that only after measuring every row of those columns
// again. A rebuild of n rows thus measured n * n cells. While this guard
// lives, those columns keep their widths; when it ends they size to their
// contents again, once, for the finished table, so the widths come out the
// same as before.

#include <QHeaderView>
#include <QTableWidget>
#include <QVector>

class DeferredColumnSizing {
public:
    explicit DeferredColumnSizing(QTableWidget *table)
        : m_header(table ? table->horizontalHeader() : nullptr) {
        if (!m_header)
            return;
        for (int column = 0; column < m_header->count(); ++column) {
            if (m_header->sectionResizeMode(column) == QHeaderView::ResizeToContents) {
                m_columns.append(column);
                m_header->setSectionResizeMode(column, QHeaderView::Interactive);
            }
        }
    }

    ~DeferredColumnSizing() {
        for (int column : m_columns)
            m_header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }

    DeferredColumnSizing(const DeferredColumnSizing &) = delete;
    DeferredColumnSizing &operator=(const DeferredColumnSizing &) = delete;

private:
    QHeaderView *m_header;
    QVector<int> m_columns;
};
