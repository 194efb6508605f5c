#include "app/display_text.h"
#include "app/sonderi_window.h"
#include "rules/rule_actions.h"
#include "rules/rule_rows.h"

#include <QLabel>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {} // namespace

AppRule &SonderiWindow::ruleFor(const QString &name) {
    return rules[name];
}

void SonderiWindow::applyRuleAction(const QString &name, const QString &action) {
    // An unknown word must not leave a rule behind or report an update; a
    // row of no application passes no name.
    if (name.isEmpty())
        return;
    const QString notice = applyRuleActionTo(rules, name, action, defaultLimitKbps);
    if (notice.isEmpty())
        return;
    showToast(notice);
    refreshDashboard();
    refreshRulesTable();
    showStatus(QStringLiteral("Rule updated for ") + displayText(name, toastNameLength));
    saveSettings();
}

void SonderiWindow::onDashboardItemChanged(QTableWidgetItem *item) {
    if (dashboardRefreshing || !item)
        return;
    // The table shows what is measured and stored; text typed into one of
    // its cells is kept nowhere. A rebuild once this change is over (not
    // inside it: `item` would go) puts back what each cell stands for, and
    // brings every row of an application with several processes in line
    // with its rule.
    QMetaObject::invokeMethod(
        this, [this] { refreshDashboard(); }, Qt::QueuedConnection);
    const int column = item->column();
    if (column < 4 || column > 6)
        return;
    const int row = item->row();
    const QString name = rowAppName(appTable, row);
    if (name.isEmpty())
        return;

    AppRule &rule = ruleFor(name);
    const bool checked = item->checkState() == Qt::Checked;
    if (column == 4)
        setLimit(rule.dlLimit, rule.dlKbps, checked, defaultLimitKbps);
    else if (column == 5)
        setLimit(rule.ulLimit, rule.ulKbps, checked, defaultLimitKbps);
    else
        rule.blocked = checked;

    static const char *const fallbackHeaders[] = {"DL Limit", "UL Limit", "Block"};
    const QTableWidgetItem *header = appTable ? appTable->horizontalHeaderItem(column) : nullptr;
    const QString headerText =
        header ? header->text() : QString::fromLatin1(fallbackHeaders[column - 4]);
    showToast(QStringLiteral("%1 %2 for %3")
                  .arg(headerText, checked ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                       displayText(name, toastNameLength)));

    showAppDetails(row);
    refreshRulesTable();
    saveSettings();
}

void SonderiWindow::toggleSelectedRowCheck(int column) {
    // The row of the application the Info View names, not whatever row the
    // current cell is on: a rebuild may have put another one there.
    const int row = selectedAppRow();
    if (row < 0 || rowAppName(appTable, row).isEmpty()) {
        showStatus(QStringLiteral("Select an application row first."));
        return;
    }
    QTableWidgetItem *cell = appTable->item(row, column);
    if (!cell)
        return;
    // itemChanged is delivered synchronously: onDashboardItemChanged has made
    // the rule change, the toast and the save when setCheckState returns.
    cell->setCheckState(cell->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    showAppDetails(row);
}

void SonderiWindow::clearAllRules() {
    rules.clear();
    refreshDashboard();
    refreshRulesTable();
    showStatus(QStringLiteral("All rules cleared"));
    // The Rules Manager, where this button is, has no status line.
    showToast(QStringLiteral("All rules cleared"));
    saveSettings();
}

void SonderiWindow::clearRuleIndicators() {
    rules.clear();
    refreshDashboard();
    refreshRulesTable();
    saveSettings();
    updatePlanSummary();
}
