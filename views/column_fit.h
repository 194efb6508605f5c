#pragma once

// Keeps a table's name column readable: column 0 gets at least a share of the
// table's width, the other columns size to their contents within the rest
// (see fitColumnWidths). The widths follow the table's width at once; the
// contents are measured again by refit(), which a rebuild under
// DeferredColumnSizing calls when it changed a cell.

#include <QObject>
#include <QVector>

class QTableView;
class QWidget;

// The least share of a table's width its name column gets.
constexpr double nameColumnShare = 0.35;

class ColumnFit : public QObject {
public:
    // `keptWhole`: the columns cut last (see fitColumnWidths).
    ColumnFit(QTableView *table, double nameShare, const QVector<int> &keptWhole = {});

    // Measures what each column's contents and header want, then sets the
    // widths for the table's current width.
    void refit();

    // The fit attached to `table`, if any.
    static ColumnFit *of(const QTableView *table);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QTableView *m_table;
    // Kept apart: the filter also sees the viewport's last events while the
    // table is being destroyed, when no member of the table may be called.
    QWidget *m_viewport;
    double m_nameShare;
    QVector<int> m_keptWhole;
    QVector<int> m_wanted;
};
