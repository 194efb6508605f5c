// The Control Center's panel of counted interfaces: every interface the
// machine has now, whether it is counted automatically, its current rates and
// a check box each, with "Count automatically" above them. An interface is
// known by its name itself, which its Interface cell carries in a role; the
// cell shows it made displayable.

#include "app/display_text.h"
#include "app/sonderi_window.h"

#include "ui/named_widget.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

namespace {

// The order here is the order of the header labels set in buildCountedInterfacesPanel, so the two
// change together. Columns stays last: its value, 6, is the column count given to the table.
enum Column {
    CountColumn,
    NameColumn,
    KindColumn,
    AutomaticColumn,
    DownloadColumn,
    UploadColumn,
    Columns
};

// The flags leave out Qt::ItemIsEditable, so a double click cannot start editing the text.
QTableWidgetItem *textItem(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The interface name a row stands for (not its shown text, which two names
// that are not UTF-8 may share).
constexpr int interfaceNameRole = Qt::UserRole;
// On the Count cell: whether the automatic set counts the interface now, as
// shown while counting automatically, and whether it belongs to that set at
// all, down or not, which a choice of one's own starts from.
constexpr int countedNowRole = Qt::UserRole;
constexpr int automaticSetRole = Qt::UserRole + 1;

QString rowInterface(const QTableWidget *table, int row) {
    const QTableWidgetItem *item = table->item(row, NameColumn);
    return item ? item->data(interfaceNameRole).toString() : QString();
}

// The first call for a cell creates its item, which the table then owns. Later calls reuse that
// item, so data stored in its other roles stays.
void setText(QTableWidget *table, int row, int column, const QString &text) {
    if (QTableWidgetItem *item = table->item(row, column)) {
        if (item->text() != text)
            item->setText(text);
    } else {
        table->setItem(row, column, textItem(text));
    }
}

} // namespace

QFrame *SonderiWindow::buildCountedInterfacesPanel() {
    QFrame *panel = makeSectionPanel(QStringLiteral("Counted Interfaces"));
    auto *grid = qobject_cast<QGridLayout *>(panel->layout());
    auto *why = namedWidget<QLabel>(countedByDefaultSentence(), QStringLiteral("subtitle"));
    why->setWordWrap(true);
    grid->addWidget(why, 1, 0, 1, 2);
    countAutomaticallyCheck = new QCheckBox(QStringLiteral("Count automatically"));
    countAutomaticallyCheck->setChecked(countedInterfaces.isEmpty());
    grid->addWidget(countAutomaticallyCheck, 2, 0, 1, 2);

    interfacesTable = new QTableWidget(0, Columns);
    interfacesTable->setObjectName(QStringLiteral("interfacesTable"));
    interfacesTable->setHorizontalHeaderLabels(
        {QStringLiteral("Count"), QStringLiteral("Interface"), QStringLiteral("Kind"),
         QStringLiteral("Automatic"), QStringLiteral("DL"), QStringLiteral("UL")});
    interfacesTable->verticalHeader()->setVisible(false);
    interfacesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    interfacesTable->horizontalHeader()->setSectionResizeMode(CountColumn,
                                                              QHeaderView::ResizeToContents);
    interfacesTable->setSelectionMode(QAbstractItemView::NoSelection);
    interfacesTable->setMinimumHeight(160);
    grid->addWidget(interfacesTable, 3, 0, 1, 2);

    connect(countAutomaticallyCheck, &QCheckBox::toggled, this, [this](bool automatic) {
        // Leaving the automatic set starts from it, so that a choice is one
        // click away from what is counted now. An automatic interface that is
        // down stays in it: it is not counted while down, and counts again
        // once up, as it would have automatically.
        for (int row = 0; interfacesTable && row < interfacesTable->rowCount(); ++row) {
            QTableWidgetItem *item = interfacesTable->item(row, CountColumn);
            if (!item)
                continue;
            item->setFlags(automatic ? Qt::ItemIsUserCheckable
                                     : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            const int role = automatic ? countedNowRole : automaticSetRole;
            item->setCheckState(item->data(role).toBool() ? Qt::Checked : Qt::Unchecked);
        }
    });
    refreshInterfacesPanel();
    return panel;
}

void SonderiWindow::refreshInterfacesPanel() {
    if (!interfacesTable || !countAutomaticallyCheck)
        return;
    const bool automatic = countAutomaticallyCheck->isChecked();
    // Check boxes the user has changed but not applied yet stay as they are.
    QMap<QString, bool> checked;
    for (int row = 0; row < interfacesTable->rowCount(); ++row) {
        const QTableWidgetItem *count = interfacesTable->item(row, CountColumn);
        if (interfacesTable->item(row, NameColumn) && count)
            checked.insert(rowInterface(interfacesTable, row), count->checkState() == Qt::Checked);
    }

    // The interfaces of the last reading, then chosen ones that are absent.
    QVector<InterfaceTraffic> rows = interfaceTraffic;
    for (const QString &name : countedInterfaces) {
        const bool present = std::any_of(rows.cbegin(), rows.cend(),
                                         [&](const InterfaceTraffic &i) { return i.name == name; });
        if (!present) {
            InterfaceTraffic absent;
            absent.name = name;
            rows.append(absent);
        }
    }

    const QSignalBlocker blocker(interfacesTable);
    interfacesTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const InterfaceTraffic &i = rows[row];
        const bool present = !i.key.isEmpty();
        setText(interfacesTable, row, NameColumn, displayText(i.name));
        interfacesTable->item(row, NameColumn)->setData(interfaceNameRole, i.name);
        QTableWidgetItem *item = interfacesTable->item(row, CountColumn);
        if (!item) {
            item = new QTableWidgetItem;
            interfacesTable->setItem(row, CountColumn, item);
        }
        item->setData(countedNowRole, i.countedAutomatically && i.up);
        item->setData(automaticSetRole, i.countedAutomatically);
        item->setFlags(automatic ? Qt::ItemIsUserCheckable
                                 : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        const bool on = automatic ? i.countedAutomatically && i.up
                                  : checked.value(i.name, countedInterfaces.contains(i.name));
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        setText(interfacesTable, row, KindColumn,
                !present
                    ? QStringLiteral("Not present")
                    : interfaceKindName(i.kind) + (i.up ? QString() : QStringLiteral(", down")));
        setText(interfacesTable, row, AutomaticColumn,
                present && i.countedAutomatically ? QStringLiteral("Yes") : QStringLiteral("No"));
        const auto rate = [this](quint64 bytes) {
            return formatBytes(bytesPerSecond(bytes, lastTickIntervalMs, refreshIntervalMs)) +
                   QStringLiteral("/s");
        };
        setText(interfacesTable, row, DownloadColumn,
                present ? rate(i.rxBytes) : QStringLiteral("-"));
        setText(interfacesTable, row, UploadColumn,
                present ? rate(i.txBytes) : QStringLiteral("-"));
    }
}

// Gives the ticked names in row order, absent interfaces included, or an empty list while counting
// is automatic or the panel is not built.
QStringList SonderiWindow::chosenInterfacesFromPanel() const {
    if (!interfacesTable || !countAutomaticallyCheck || countAutomaticallyCheck->isChecked())
        return {};
    QStringList names;
    for (int row = 0; row < interfacesTable->rowCount(); ++row) {
        const QTableWidgetItem *count = interfacesTable->item(row, CountColumn);
        // A row without a name cell is skipped, since rowInterface would give an empty name for
        // it.
        if (count && interfacesTable->item(row, NameColumn) && count->checkState() == Qt::Checked)
            names.append(rowInterface(interfacesTable, row));
    }
    return names;
}
