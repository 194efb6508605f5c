// The dashboard's selection: which application the Info View and its action
// buttons are about, kept by process across the rebuilds of every tick.
#include "app/display_text.h"
#include "app/sonderi_window.h"
#include "rules/rule_rows.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace {

const QString overviewTitle = QStringLiteral("System overview");
const QString overviewPrompt =
    QStringLiteral("Select an app to inspect its rules and connections.");

quint32 rowPid(const QTableWidget *table, int row) {
    const QTableWidgetItem *item = table->item(row, 0);
    return item ? item->data(appPidRole).toUInt() : 0;
}

} // namespace

int SonderiWindow::selectedAppRow() const {
    if (!appTable || (selectedAppName.isEmpty() && !machineRowSelected))
        return -1;
    for (int row = 0; row < appTable->rowCount(); ++row) {
        const bool selected = machineRowSelected ? isMachineRow(appTable, row)
                                                 : rowPid(appTable, row) == selectedAppPid &&
                                                       rowAppName(appTable, row) == selectedAppName;
        if (selected)
            return row;
    }
    return -1;
}

void SonderiWindow::selectAppAtRow(int row) {
    const bool valid = appTable && row >= 0 && row < appTable->rowCount();
    // The This PC row can be selected like an application; the row that says
    // nothing matches cannot. Both are told by their roles: a process may
    // bear either's text.
    const QString nextName = valid ? rowAppName(appTable, row) : QString();
    const bool machine = valid && isMachineRow(appTable, row);
    const quint32 nextPid = nextName.isEmpty() ? 0 : rowPid(appTable, row);
    const bool another =
        nextName != selectedAppName || nextPid != selectedAppPid || machine != machineRowSelected;
    selectedAppName = nextName;
    selectedAppPid = nextPid;
    machineRowSelected = machine;
    // Details of another application start at their first line.
    if (another && infoDetailsScroll)
        infoDetailsScroll->verticalScrollBar()->setValue(0);
    if (valid)
        showAppDetails(row);
}

void SonderiWindow::restoreAppSelection(bool viewChanged) {
    if (!appTable)
        return;
    const int row = selectedAppRow();
    if (row >= 0) {
        if (row != appTable->currentRow() ||
            !appTable->selectionModel()->isRowSelected(row, QModelIndex()))
            appTable->setCurrentCell(row, std::max(appTable->currentColumn(), 0));
        // The Info View's figures are those of this rebuild, as in the row.
        showAppDetails(row, false);
        return;
    }

    // The selected application is not listed: no other row takes its
    // highlight, whatever moved into its place.
    if (appTable->currentIndex().isValid()) {
        appTable->clearSelection();
        appTable->setCurrentIndex(QModelIndex());
    }
    if (selectedAppName.isEmpty() && !machineRowSelected)
        return;

    if (viewChanged || machineRowSelected || selectedAppPid == 0) {
        // A tab, filter or search the application does not pass (or the
        // This PC row switched off): the Info View follows the highlight,
        // which is on no row now.
        selectedAppName.clear();
        selectedAppPid = 0;
        machineRowSelected = false;
        if (infoTitleLabel)
            infoTitleLabel->setText(overviewTitle);
        if (infoDetailsLabel)
            infoDetailsLabel->setText(overviewPrompt);
        return;
    }

    // It went away between two ticks: said so, under its own name.
    const bool running = std::any_of(apps.cbegin(), apps.cend(), [this](const AppUsage &app) {
        return app.pid == selectedAppPid && app.name == selectedAppName;
    });
    const QString shown = displayText(selectedAppName, 40);
    if (infoTitleLabel)
        infoTitleLabel->setText(shown);
    if (infoDetailsLabel)
        infoDetailsLabel->setText(
            running ? QStringLiteral("PID: %1\nNo longer in this list.").arg(selectedAppPid)
                    : QStringLiteral("PID: %1\nNo longer running.").arg(selectedAppPid));
}
