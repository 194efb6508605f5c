#include "app/display_text.h"
#include "app/sonderi_window.h"
#include "rules/rule_rows.h"
#include "rules/rules_order.h"
#include "views/press_watch.h"
#include "views/table_cells.h"

#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

bool passesFilter(const QString &filter, const AppRule &rule) {
    if (filter == QLatin1String("All"))
        return true;
    if (filter == QLatin1String("Blocked"))
        return rule.blocked;
    if (filter == QLatin1String("Limited"))
        return rule.dlLimit || rule.ulLimit;
    return false;
}

QTableWidgetItem *centredItem(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QTableWidgetItem *checkItem(bool checked) {
    QTableWidgetItem *item = centredItem(QString());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Column 0: the name as it may be shown, the name itself in its role, the
// whole name and path on hover for a cell too narrow to show them.
QTableWidgetItem *nameItem(const QString &name, const QString &path) {
    auto *item = new QTableWidgetItem(displayText(name));
    item->setData(appNameRole, name);
    item->setToolTip(nameToolTip(name, path));
    return item;
}

// A KB/s cell's text as a stored limit. Anything that is not a whole number
// counts as 0; every number ends up within 1..100000.
int limitFromText(const QString &text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return static_cast<int>(std::clamp<qlonglong>(ok ? value : 0, 1, 100000));
}

// A KB/s cell's text: the limit as stored, or the default one.
QString limitCellText(int kbps, int defaultKbps) {
    return QString::number(effectiveLimit(kbps, defaultKbps));
}

} // namespace

// The Period cell: the application's bytes of the current allowance period,
// its totals on hover; a dash where connections are not measured.
QTableWidgetItem *SonderiWindow::periodItem(const QString &name, bool measured) const {
    if (!measured) {
        QTableWidgetItem *item = centredItem(QString(QChar(0x2014)));
        item->setToolTip(QStringLiteral("Traffic per application is not measured on this system"));
        return item;
    }
    const AppTotals totals = appTraffic.totalsOf(name);
    QTableWidgetItem *item = centredItem(formatBytes(totals.period.total()));
    item->setToolTip(appTotalsText(totals));
    return item;
}

void SonderiWindow::onRulesSortClicked(int column, Qt::SortOrder order) {
    const bool ascending = order == Qt::AscendingOrder;
    if (column == 0)
        rulesSort = {RulesSortKey::Name, ascending};
    else if (column == rulesPeriodColumn)
        rulesSort = {RulesSortKey::PeriodTotal, ascending};
    // Any other column does not sort: its click leaves the order and its
    // arrow as they were.
    showRulesSortIndicator();
    refreshRulesTable();
}

void SonderiWindow::showRulesSortIndicator() {
    QHeaderView *header = rulesTable ? rulesTable->horizontalHeader() : nullptr;
    if (!header)
        return;
    const QSignalBlocker quiet(header);
    header->setSortIndicator(rulesSort.key == RulesSortKey::Name ? 0 : rulesPeriodColumn,
                             rulesSort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void SonderiWindow::refreshRulesTable() {
    if (!rulesTable)
        return;
    // The periodic rebuild would close an open editor and throw away what is
    // being typed. The table is rebuilt when that edit is applied, or by the
    // first refresh after it was cancelled.
    if (!applyingRulesCellEdit && editorOpen(rulesTable))
        return;
    // Nor while a press on the table is held: the rows would move under the
    // pointer and the release act on another application.
    if (rulesTablePress && rulesTablePress->deferRebuild())
        return;
    rulesRefreshing = true;

    // Running applications first, then every rule key; each name once. The
    // socket count of a name is that of its first census record.
    QStringList names;
    QHash<QString, quint32> sockets;
    for (const AppUsage &app : apps) {
        if (sockets.contains(app.name))
            continue;
        sockets.insert(app.name, app.tcpCount + app.udpCount);
        names.append(app.name);
    }
    for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
        if (!sockets.contains(it.key()))
            names.append(it.key());
    }

    const AppRule noRule;
    QStringList kept;
    for (const QString &name : names) {
        const auto it = rules.constFind(name);
        const AppRule &rule = it != rules.cend() ? it.value() : noRule;
        if (!passesFilter(rulesFilter, rule))
            continue;
        if (!rulesSearch.isEmpty() && name.indexOf(rulesSearch, 0, Qt::CaseInsensitive) < 0)
            continue;
        kept.append(name);
    }

    // Each listed application's bytes of the current allowance period, as
    // the accountant keeps them; the order sorts by the bytes, not the text.
    const bool measured = appTraffic.lastTick().available;
    QHash<QString, quint64> periodBytes;
    if (measured)
        for (const QString &name : kept)
            periodBytes.insert(name, appTraffic.totalsOf(name).period.total());
    kept = orderedRuleNames(kept, periodBytes, rulesSort);

    // The current cell stays on the application it was on, wherever the
    // rebuild puts that row, and on no row when it is gone: a key typed into
    // the table edits the cell the user chose, never a neighbour that moved
    // up into its place. Nothing here opens an editor or takes the focus.
    const QString currentName = rowAppName(rulesTable, rulesTable->currentRow());
    const int currentColumn = rulesTable->currentColumn();

    // Every cell is set below (or emptied); one that comes out as it was keeps
    // its item, any other gets a new one.
    const DeferredColumnSizing sizing(rulesTable);
    setRowCountForRebuild(rulesTable, std::max<int>(1, kept.size()));

    if (kept.isEmpty()) {
        auto *placeholder = new QTableWidgetItem(QStringLiteral("No rules or active apps"));
        placeholder->setData(placeholderRole, true);
        setCell(rulesTable, 0, 0, placeholder);
        for (int column = 1; column < rulesTable->columnCount(); ++column)
            clearCell(rulesTable, 0, column);
    }

    for (int row = 0; row < kept.size(); ++row) {
        const QString &name = kept[row];
        const auto it = rules.constFind(name);
        const AppRule &rule = it != rules.cend() ? it.value() : noRule;
        setCell(rulesTable, row, 0, nameItem(name, appPaths.value(name)));
        setCell(rulesTable, row, 1, centredItem(rule.priority));
        setCell(rulesTable, row, 2, checkItem(rule.dlLimit));
        setCell(rulesTable, row, 3, checkItem(rule.ulLimit));
        setCell(rulesTable, row, 4, checkItem(rule.blocked));
        setCell(rulesTable, row, 5, centredItem(limitCellText(rule.dlKbps, defaultLimitKbps)));
        setCell(rulesTable, row, 6, centredItem(limitCellText(rule.ulKbps, defaultLimitKbps)));
        setCell(rulesTable, row, 7, centredItem(QString::number(sockets.value(name, 0))));
        setCell(rulesTable, row, rulesPeriodColumn, periodItem(name, measured));
    }

    const int currentRow = currentName.isEmpty() ? -1 : int(kept.indexOf(currentName));
    if (currentRow >= 0) {
        if (currentRow != rulesTable->currentRow() ||
            !rulesTable->selectionModel()->isRowSelected(currentRow, QModelIndex()))
            rulesTable->setCurrentCell(currentRow, std::max(currentColumn, 0));
    } else if (rulesTable->currentIndex().isValid()) {
        rulesTable->clearSelection();
        rulesTable->setCurrentIndex(QModelIndex());
    }
    rulesRefreshing = false;
}

void SonderiWindow::onRulesItemChanged(QTableWidgetItem *item) {
    if (rulesRefreshing || !item)
        return;
    // A retyped name cell names the application typed; any other cell is
    // that of its row's application.
    const QString rowName = rowAppName(rulesTable, item->row());
    const QString name =
        item->column() == 0 && !rowName.isEmpty() ? item->text().trimmed() : rowName;
    if (name.isEmpty())
        return;

    AppRule &rule = ruleFor(name);
    const bool checked = item->checkState() == Qt::Checked;
    switch (item->column()) {
    case 1: {
        const QString text = item->text().trimmed();
        rule.priority = text.isEmpty() ? QStringLiteral("Normal") : text;
        break;
    }
    case 2:
        setLimit(rule.dlLimit, rule.dlKbps, checked, defaultLimitKbps);
        break;
    case 3:
        setLimit(rule.ulLimit, rule.ulKbps, checked, defaultLimitKbps);
        break;
    case 4:
        rule.blocked = checked;
        break;
    case 5:
        rule.dlKbps = limitFromText(item->text());
        break;
    case 6:
        rule.ulKbps = limitFromText(item->text());
        break;
    default:
        break;
    }

    // The rebuild shows the stored values (a clamped number, for instance):
    // every item that shows anything else, `item` included, is replaced.
    // When the view's editor made this change, the view closes that editor
    // only after this returns: a rebuild now would move the current cell
    // under it, which makes the view commit the editor a second time into
    // whatever row is then under it, and close an editor it then no longer
    // knows. The table is rebuilt once the edit has ended.
    if (editorOpen(rulesTable)) {
        refreshDashboard();
        QMetaObject::invokeMethod(this, &SonderiWindow::refreshRulesTable, Qt::QueuedConnection);
        // Until then the cell shows what is stored, as the rebuild will: the
        // view may open the next cell's editor first (Tab), on a row that
        // still stands for its own application, not for a name typed here.
        const AppRule shown = rules.value(rowName);
        const QString stored = item->column() == 0   ? displayText(rowName)
                               : item->column() == 1 ? shown.priority
                               : item->column() == 5 ? limitCellText(shown.dlKbps, defaultLimitKbps)
                               : item->column() == 6 ? limitCellText(shown.ulKbps, defaultLimitKbps)
                                                     : item->text();
        rulesRefreshing = true;
        item->setText(stored);
        rulesRefreshing = false;
    } else {
        applyingRulesCellEdit = true;
        refreshDashboard();
        applyingRulesCellEdit = false;
    }
    saveSettings();
}
