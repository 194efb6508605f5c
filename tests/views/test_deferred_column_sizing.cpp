// Column widths of a table rebuilt while its content-sized columns are held:
// once the hold ends they must be exactly what sizing to the contents gives,
// and every column must be back in its own resize mode.
#include "views/deferred_column_sizing.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// Indexed by column, and its size is also the column count. An Interactive column sits between the
// two content-sized ones, so giving every column from 1 on the same mode back would fail at column
// 2 or 3.
const QList<QHeaderView::ResizeMode> modes = {QHeaderView::Stretch, QHeaderView::ResizeToContents,
                                              QHeaderView::Interactive,
                                              QHeaderView::ResizeToContents};

// Every table gets the same size and is shown with its events processed, so the widths of two
// tables, the stretched column's included, can be compared directly.
std::unique_ptr<QTableWidget> shownTable() {
    auto table = std::make_unique<QTableWidget>(0, int(modes.size()));
    for (int column = 0; column < modes.size(); ++column)
        table->horizontalHeader()->setSectionResizeMode(column, modes[column]);
    table->resize(900, 400);
    table->show();
    QCoreApplication::processEvents();
    return table;
}

// Puts the same text in every column of a row, and the table takes ownership of the items. An
// empty list leaves no rows at all.
void fill(QTableWidget &table, const QStringList &cells) {
    table.clearContents();
    table.setRowCount(int(cells.size()));
    for (int row = 0; row < cells.size(); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            table.setItem(row, column, new QTableWidgetItem(cells[row]));
}

} // namespace

class TestDeferredColumnSizing : public QObject {
    Q_OBJECT

private slots:
    void widthsFollowTheNewContents_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("cells grow")
            << QStringList{"a", "b"} << QStringList{"a much longer cell text than before", "b"};
        // Fails if a width can only grow, since columns 1 and 3 must become narrower again.
        QTest::newRow("cells shrink")
            << QStringList{"a much longer cell text than after", "b"} << QStringList{"a", "b"};
        QTest::newRow("more rows, the widest last")
            << QStringList{"x"} << QStringList{"x", "y", "z", "the widest text of them all"};
        QTest::newRow("emptied") << QStringList{"some text"} << QStringList{};
    }
    void widthsFollowTheNewContents() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);

        auto held = shownTable();
        fill(*held, before);
        // Lets the widths settle on the old contents first, so stale ones would show up in the
        // comparison.
        QCoreApplication::processEvents();
        {
            // The inner block ends the hold before anything is measured; the table is filled
            // entirely within it.
            const DeferredColumnSizing sizing(held.get());
            fill(*held, after);
        }
        QCoreApplication::processEvents();

        // The same contents filled without holding anything.
        auto plain = shownTable();
        fill(*plain, after);
        QCoreApplication::processEvents();

        for (int column = 0; column < modes.size(); ++column) {
            // Equal widths alone would not reveal a column left Interactive, so the mode is
            // compared too.
            QCOMPARE(held->horizontalHeader()->sectionResizeMode(column), modes[column]);
            QCOMPARE(held->horizontalHeader()->sectionSize(column),
                     plain->horizontalHeader()->sectionSize(column));
        }
    }

    void onlyContentColumnsAreHeld() {
        auto table = shownTable();
        // Declared after the table, so it is destroyed first and the table is still alive when the
        // hold ends.
        const DeferredColumnSizing sizing(table.get());
        QHeaderView *header = table->horizontalHeader();
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(header->sectionResizeMode(1), QHeaderView::Interactive);
        // This column was Interactive already; only columns 1 and 3 change mode under the hold.
        QCOMPARE(header->sectionResizeMode(2), QHeaderView::Interactive);
        QCOMPARE(header->sectionResizeMode(3), QHeaderView::Interactive);
    }

    void noTable() {
        const DeferredColumnSizing sizing(nullptr); // nothing to hold, nothing to crash on
    }
};

QTEST_MAIN(TestDeferredColumnSizing)
#include "test_deferred_column_sizing.moc"
