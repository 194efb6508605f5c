/*
 * Fits a table's columns to the width of its viewport. refit() measures what the columns want and
 * stores it, then apply() has fitColumnWidths share out the width and sets the sections. The event
 * filter runs apply() alone on a resize, with the stored measurements, and the whole refit() when
 * the viewport is shown or its style or font changes.
 */
#include "views/column_fit.h"

#include "views/column_widths.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

ColumnFit::ColumnFit(QTableView *table, double nameShare, const QVector<int> &keptWhole)
    : QObject(table), m_table(table), m_viewport(table->viewport()), m_nameShare(nameShare),
      m_keptWhole(keptWhole) {
    setObjectName(QStringLiteral("columnFit"));
    QHeaderView *header = table->horizontalHeader();
    header->setStretchLastSection(false);
    // Fixed stops the user from dragging sections; resizeSection() in apply() still works.
    header->setSectionResizeMode(QHeaderView::Fixed);
    m_viewport->installEventFilter(this);
}

ColumnFit *ColumnFit::of(const QTableView *table) {
    return table ? table->findChild<ColumnFit *>(QStringLiteral("columnFit"),
                                                 Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void ColumnFit::refit() {
    const QHeaderView *header = m_table->horizontalHeader();
    // Public in QAbstractItemView, protected in QTableView.
    const QAbstractItemView *view = m_table;
    m_wanted.resize(header->count());
    for (int column = 0; column < header->count(); ++column)
        m_wanted[column] =
            std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
    apply();
}

void ColumnFit::apply() {
    QHeaderView *header = m_table->horizontalHeader();
    // Before the first refit(), or once columns were added or removed, the stored wants don't
    // match the header; the widths stay until refit() measures again.
    if (m_wanted.size() != header->count())
        return;
    const QVector<int> widths =
        fitColumnWidths(m_viewport->width(), m_wanted, m_nameShare, m_keptWhole);
    for (int column = 0; column < widths.size(); ++column)
        if (header->sectionSize(column) != widths[column])
            header->resizeSection(column, widths[column]);
}

bool ColumnFit::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_viewport) {
        if (event->type() == QEvent::Resize)
            apply();
        else if (event->type() == QEvent::Show || event->type() == QEvent::StyleChange ||
                 event->type() == QEvent::FontChange)
            refit();
    }
    // The base class returns false, so the viewport still handles the event itself.
    return QObject::eventFilter(watched, event);
}
