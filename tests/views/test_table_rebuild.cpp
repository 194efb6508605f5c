// Rebuilding a shown table cell by cell: cells that come out as they were
// keep their items, changed ones get new items, and once the rebuild ends the
// content-sized columns are exactly as wide as sizing to the contents makes
// them, each back in its own resize mode.
#include "views/table_cells.h"
#include "window_harness.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The index is the column number, and every table here gets this layout. Columns 1 and 3 are the
// content-sized ones. Several tests name columns by number, so a change of order has to be carried
// into their checks.
const QList<QHeaderView::ResizeMode> modes = {QHeaderView::Stretch, QHeaderView::ResizeToContents,
                                              QHeaderView::Interactive,
                                              QHeaderView::ResizeToContents};

// Has no parent widget, so the caller owns the table. A guard on it must be declared after it, so
// that the guard ends first.
std::unique_ptr<QTableWidget> shownTable() {
    auto table = std::make_unique<QTableWidget>(0, int(modes.size()));
    for (int column = 0; column < modes.size(); ++column)
        table->horizontalHeader()->setSectionResizeMode(column, modes[column]);
    // The fixed size gives the stretching column the same room in each table, which makes its
    // width comparable between two of them.
    table->resize(900, 400);
    table->show();
    // Lets the show and the first layout happen now, so that a test starts from settled widths.
    QCoreApplication::processEvents();
    return table;
}

// One rebuild as the program's tables do it.
void rebuild(QTableWidget &table, const QStringList &cells) {
    // Lives until the function returns, which is after the last cell; the final widths and modes
    // are therefore to be read only after the call.
    const DeferredColumnSizing sizing(&table);
    // The rows have to exist before the cells: a QTableWidget has no place for an item beyond its
    // row count.
    setRowCountForRebuild(&table, int(cells.size()));
    // Each column of a row gets the same text, so one changed string changes a whole row. A new
    // item is offered for unchanged cells too, and setCell() settles which item stays.
    for (int row = 0; row < cells.size(); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            setCell(&table, row, column, new QTableWidgetItem(cells[row]));
}

// Flattened row by row: the item of a cell is at row * columnCount() + column, and a cell without
// an item gives a null pointer. The table owns the items, so after a later rebuild the old
// pointers serve for comparing addresses only.
QList<QTableWidgetItem *> items(const QTableWidget &table) {
    QList<QTableWidgetItem *> all;
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            all.append(table.item(row, column));
    return all;
}

QStringList columnZero(const QTableWidget &table) {
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << (table.item(row, 0) ? table.item(row, 0)->text() : QString());
    return texts;
}

using Change = std::function<void(QTableWidgetItem &)>;

} // namespace

// Lets a Change travel through the QVariant-based test data. The macro specializes a template of
// Qt's, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TestTableRebuild : public QObject {
    Q_OBJECT

private slots:
    void widthsFollowTheNewContents_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("cells grow")
            << QStringList{"a", "b"} << QStringList{"a much longer cell text than before", "b"};
        QTest::newRow("cells shrink")
            << QStringList{"a much longer cell text than after", "b"} << QStringList{"a", "b"};
        QTest::newRow("more rows, the widest last")
            << QStringList{"x"} << QStringList{"x", "y", "z", "the widest text of them all"};
        QTest::newRow("the widest row goes, the others stay as they were")
            << QStringList{"x", "the widest text of them all"} << QStringList{"x"};
        QTest::newRow("emptied") << QStringList{"some text"} << QStringList{};
    }
    void widthsFollowTheNewContents() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);

        auto rebuilt = shownTable();
        rebuild(*rebuilt, before);
        // Lets the widths settle on the old contents, so the second rebuild has real old widths to
        // replace.
        QCoreApplication::processEvents();
        rebuild(*rebuilt, after);
        QCoreApplication::processEvents();

        // The same contents set item by item without any of the above.
        auto plain = shownTable();
        plain->setRowCount(int(after.size()));
        for (int row = 0; row < after.size(); ++row)
            for (int column = 0; column < plain->columnCount(); ++column)
                plain->setItem(row, column, new QTableWidgetItem(after[row]));
        QCoreApplication::processEvents();

        // The mode is compared as well as the width, because a column left in another mode could
        // still have the right width at this moment. Column 0 stretches over what the others
        // leave, so its width depends on theirs.
        for (int column = 0; column < modes.size(); ++column) {
            QCOMPARE(rebuilt->horizontalHeader()->sectionResizeMode(column), modes[column]);
            QCOMPARE(rebuilt->horizontalHeader()->sectionSize(column),
                     plain->horizontalHeader()->sectionSize(column));
        }
    }

    void unchangedCellsKeepTheirItems() {
        auto table = shownTable();
        rebuild(*table, {"one", "two"});
        const QList<QTableWidgetItem *> first = items(*table);
        {
            // A guard around the one inside rebuild(), so that sizing is still deferred at the
            // check below. After the last guard has gone the mode would be back in any case and
            // the check would say nothing.
            const DeferredColumnSizing sizing(table.get());
            rebuild(*table, {"one", "two"});
            // Nothing changed, so nothing was held and nothing will be measured.
            QCOMPARE(table->horizontalHeader()->sectionResizeMode(1),
                     QHeaderView::ResizeToContents);
        }
        QCOMPARE(items(*table), first);

        rebuild(*table, {"one", "TWO"});
        const QList<QTableWidgetItem *> second = items(*table);
        // With four columns, indexes 0 to 3 are the row "one" and must match, 4 to 7 are the
        // changed row and must differ. A cell's new item is made while its old one still exists,
        // so a reused address cannot pass for a kept item.
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(second[i] == first[i], i < table->columnCount());
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("TWO"));
    }

    void sameCell_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("untouched") << Change([](QTableWidgetItem &) {}) << true;
        QTest::newRow("same text set again")
            << Change([](QTableWidgetItem &i) { i.setText("text"); }) << true;
        QTest::newRow("text") << Change([](QTableWidgetItem &i) { i.setText("other"); }) << false;
        QTest::newRow("icon") << Change([](QTableWidgetItem &i) {
            QPixmap pixmap(8, 8);
            pixmap.fill(Qt::red);
            i.setIcon(QIcon(pixmap));
        }) << false;
        QTest::newRow("background")
            << Change([](QTableWidgetItem &i) { i.setBackground(QBrush(Qt::blue)); }) << false;
        QTest::newRow("foreground")
            << Change([](QTableWidgetItem &i) { i.setForeground(QBrush(Qt::white)); }) << false;
        QTest::newRow("alignment")
            << Change([](QTableWidgetItem &i) { i.setTextAlignment(Qt::AlignCenter); }) << false;
        // An item without a check state shows no box, while Qt::Unchecked, whose value is 0, shows
        // an empty one. Reading a missing state as 0 would take the two for equal.
        QTest::newRow("check box added")
            << Change([](QTableWidgetItem &i) { i.setCheckState(Qt::Unchecked); }) << false;
        QTest::newRow("flags") << Change([](QTableWidgetItem &i) {
            i.setFlags(i.flags() & ~Qt::ItemIsEditable);
        }) << false;
        // Data in a role of the program's own is not drawn, yet it has to count as a difference.
        QTest::newRow("own role") << Change([](QTableWidgetItem &i) {
            i.setData(Qt::UserRole + 1, true);
        }) << false;
    }
    void sameCell() {
        QFETCH(Change, change);
        QFETCH(bool, same);
        QTableWidgetItem reference("text");
        QTableWidgetItem changed("text");
        change(changed);
        // The leading :: reaches the free function, which the slot of the same name hides. Both
        // orders are tried, since a comparison that looks only at what its first item holds would
        // miss something added to the second.
        QCOMPARE(::sameCell(reference, changed), same);
        QCOMPARE(::sameCell(changed, reference), same);
    }

    void onlyContentColumnsAreHeld() {
        auto table = shownTable();
        const DeferredColumnSizing sizing(table.get());
        // Called directly, without any cell being set, so that only the columns' modes decide the
        // outcome. Columns 1 and 3 switch to Interactive; column 2 was so from the start.
        DeferredColumnSizing::beforeChange(table.get());
        QHeaderView *header = table->horizontalHeader();
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(header->sectionResizeMode(1), QHeaderView::Interactive);
        QCOMPARE(header->sectionResizeMode(2), QHeaderView::Interactive);
        QCOMPARE(header->sectionResizeMode(3), QHeaderView::Interactive);
    }

    // The window's two tables over two refreshes: what did not change keeps
    // its item, what changed is new, and a placeholder row has one cell only.
    // The Rules Manager is on show: only then does a refresh rebuild it.
    void windowTablesKeepUnchangedItems() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.apps = {censusRecord("a.exe", 10, 2, 0), censusRecord("b.exe", 11, 1, 0)};
        w.rules["z.exe"].blocked = true;
        w.showRulesPage();
        w.refreshDashboard();
        QCOMPARE(w.rulesTable->rowCount(), 3);
        const QList<QTableWidgetItem *> dashboard = items(*w.appTable);
        const QList<QTableWidgetItem *> rulesRows = items(*w.rulesTable);
        w.refreshDashboard();
        QCOMPARE(items(*w.appTable), dashboard);
        QCOMPARE(items(*w.rulesTable), rulesRows);

        w.apps[1].tcpCount = 5; // b.exe: its Sockets cells change, nothing else
        w.refreshDashboard();
        const QList<QTableWidgetItem *> after = items(*w.appTable);
        const int columns = w.appTable->columnCount();
        // The index is the one items() gives: row 2, column 7 in the dashboard. In the Rules
        // Manager b.exe is in row 1, so its expected index further down is one row less.
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(after[i] == dashboard[i], i != 2 * columns + 7); // row 2, "Sockets"
        QCOMPARE(w.appTable->item(2, 7)->text(), QStringLiteral("5"));
        const QList<QTableWidgetItem *> rulesAfter = items(*w.rulesTable);
        const int rulesColumns = w.rulesTable->columnCount();
        for (int i = 0; i < rulesAfter.size(); ++i)
            QCOMPARE(rulesAfter[i] == rulesRows[i], i != 1 * rulesColumns + 7); // b.exe, "Sockets"

        // Both have to go, because the Rules Manager lists the names from either; one of them
        // alone would keep rows in it and no placeholder would appear.
        w.apps.clear();
        w.rules.clear();
        w.refreshDashboard();
        QCOMPARE(w.rulesTable->rowCount(), 1);
        QCOMPARE(w.rulesTable->item(0, 0)->text(), QStringLiteral("No rules or active apps"));
        for (int column = 1; column < w.rulesTable->columnCount(); ++column)
            QVERIFY(!w.rulesTable->item(0, column));
    }

    // A refresh (every tick) leaves the Rules Manager alone while another
    // page is shown; showing it rebuilds it, and from then on refreshes do.
    void theRulesManagerIsRebuiltOnlyWhenShown() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // Chosen explicitly, so the test does not depend on the page a new window opens with.
        w.showDashboardPage();
        w.apps = {censusRecord("a.exe", 10, 2, 0)};
        w.rules["z.exe"].blocked = true;
        w.refreshDashboard();
        QCOMPARE(w.rulesTable->rowCount(), 1); // still the placeholder of the start
        QCOMPARE(w.rulesTable->item(0, 0)->text(), QStringLiteral("No rules or active apps"));
        w.showRulesPage();
        // No refresh comes between showing the page and this check, so the rows must come from
        // showing it.
        QCOMPARE(columnZero(*w.rulesTable), QStringList({"a.exe", "z.exe"}));
        w.rules["y.exe"].blocked = true;
        w.refreshDashboard();
        // The rule added last appears in the middle, so the rows follow the names and not the
        // order of adding.
        QCOMPARE(columnZero(*w.rulesTable), QStringList({"a.exe", "y.exe", "z.exe"}));
    }

    void otherTablesAreLeftAlone() {
        auto rebuilt = shownTable();
        auto other = shownTable();
        const DeferredColumnSizing sizing(rebuilt.get());
        DeferredColumnSizing::beforeChange(other.get());
        QCOMPARE(other->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
        DeferredColumnSizing::beforeChange(nullptr); // no table, no guard: nothing happens
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestTableRebuild)
#include "test_table_rebuild.moc"
