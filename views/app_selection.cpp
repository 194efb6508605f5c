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
    if (!appTable || selectedAppName.isEmpty())
        return -1;
    for (int row = 0; row < appTable->rowCount(); ++row)
        if (rowPid(appTable, row) == selectedAppPid && rowAppName(appTable, row) == selectedAppName)
            return row;
    return -1;
}

void SonderiWindow::selectAppAtRow(int row) {
    const bool valid = appTable && row >= 0 && row < appTable->rowCount();
    const QString name = valid ? rowAppName(appTable, row) : QString();
    // The This PC row can be selected like an application; the row that says
    // nothing matches cannot.
    const bool selectable = isAppRow(name) || name == QLatin1String("This PC");
    const QString nextName = selectable ? name : QString();
    const quint32 nextPid = selectable ? rowPid(appTable, row) : 0;
    const bool another = nextName != selectedAppName || nextPid != selectedAppPid;
    selectedAppName = nextName;
    selectedAppPid = nextPid;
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
    if (selectedAppName.isEmpty())
        return;

    if (viewChanged || selectedAppPid == 0) {
        // A tab, filter or search the application does not pass: the Info
        // View follows the highlight, which is on no row now.
        selectedAppName.clear();
        selectedAppPid = 0;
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
