#include "app/display_text.h"
#include "app/sonderi_window.h"
#include "rules/rule_rows.h"

#include <QLabel>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {

const char *onOff(bool on) {
    return on ? "on" : "off";
}

} // namespace

AppRule &SonderiWindow::ruleFor(const QString &name) {
    return rules[name];
}

void SonderiWindow::applyRuleAction(const QString &name, const QString &action) {
    static const QStringList knownActions{QStringLiteral("block"), QStringLiteral("dl"),
                                          QStringLiteral("ul"),    QStringLiteral("high"),
                                          QStringLiteral("low"),   QStringLiteral("normal"),
                                          QStringLiteral("reset")};
    // An unknown word must not leave a rule behind or report an update.
    if (!isAppRow(name) || !knownActions.contains(action))
        return;

    AppRule &rule = ruleFor(name);
    // The multi-argument arg() fills all places in one pass, so a name that
    // itself contains "%1" or "%2" is shown as it is. A long name is cut in
    // the middle, so that what happened to it stays readable.
    const QString shown = displayText(name, toastNameLength);
    if (action == QLatin1String("block")) {
        rule.blocked = !rule.blocked;
        showToast(QStringLiteral("%1 %2").arg(shown, rule.blocked ? QStringLiteral("blocked")
                                                                  : QStringLiteral("unblocked")));
    } else if (action == QLatin1String("dl")) {
        setLimit(rule.dlLimit, rule.dlKbps, !rule.dlLimit, defaultLimitKbps);
        showToast(QStringLiteral("Download limit %1 for %2")
                      .arg(QLatin1String(onOff(rule.dlLimit)), shown));
    } else if (action == QLatin1String("ul")) {
        setLimit(rule.ulLimit, rule.ulKbps, !rule.ulLimit, defaultLimitKbps);
        showToast(QStringLiteral("Upload limit %1 for %2")
                      .arg(QLatin1String(onOff(rule.ulLimit)), shown));
    } else if (action == QLatin1String("high")) {
        rule.priority = QStringLiteral("High");
        showToast(QStringLiteral("High priority: ") + shown);
    } else if (action == QLatin1String("low")) {
        rule.priority = QStringLiteral("Low");
        showToast(QStringLiteral("Low priority: ") + shown);
    } else if (action == QLatin1String("normal")) {
        rule.priority = QStringLiteral("Normal");
        showToast(QStringLiteral("Normal priority: ") + shown);
    } else {
        rules.remove(name);
        showToast(QStringLiteral("Rule reset: ") + shown);
    }

    refreshDashboard();
    refreshRulesTable();
    saveSettings();
    showStatus(QStringLiteral("Rule updated for ") + displayText(name, toastNameLength));
}

void SonderiWindow::onDashboardItemChanged(QTableWidgetItem *item) {
    if (dashboardRefreshing || !item)
        return;
    const int column = item->column();
    if (column < 4 || column > 6)
        return;
    const int row = item->row();
    const QString name = rowAppName(appTable, row);
    if (!isAppRow(name))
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

    // The cell already shows the new state, so the dashboard is not rebuilt.
    showAppDetails(row);
    refreshRulesTable();
    saveSettings();
}

void SonderiWindow::toggleSelectedRowCheck(int column) {
    // The row of the application the Info View names, not whatever row the
    // current cell is on: a rebuild may have put another one there.
    const int row = selectedAppRow();
    if (row < 0 || !isAppRow(rowAppName(appTable, row))) {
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
    saveSettings();
    showStatus(QStringLiteral("All rules cleared"));
    // The Rules Manager, where this button is, has no status line.
    showToast(QStringLiteral("All rules cleared"));
}

void SonderiWindow::clearRuleIndicators() {
    rules.clear();
    refreshDashboard();
    refreshRulesTable();
    saveSettings();
    updatePlanSummary();
}
