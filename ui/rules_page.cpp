/*
 * Builds the rules page and the small badge frame that page headers carry. The toolbar's search
 * box and filter buttons don't touch the rows themselves: they store the text or filter in the
 * window and call refreshRulesTable, which the page also calls once at the end for its first fill.
 * Sorting, item changes and the context menu are passed from the table's signals to other methods
 * of the window. The table and search box are kept in members, so they must be created before
 * anything that refreshes the table runs.
 */
#include "app/sonderi_window.h"
#include "rules/rule_rows.h"
#include "ui/named_widget.h"
#include "ui/page_header.h"
#include "views/column_fit.h"
#include "views/press_watch.h"
#include "views/table_cells.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

// The frame is returned without a parent; it gets one when the layout it is put into belongs to a
// widget.
QFrame *SonderiWindow::makeBadge(const QString &text) {
    auto *badge = new QFrame;
    badge->setObjectName(QStringLiteral("badge"));
    auto *layout = new QHBoxLayout(badge);
    layout->setContentsMargins(14, 7, 14, 7);

    auto *dot = new QLabel;
    dot->setFixedSize(10, 10);
    // A radius of 5 is half the 10 pixel side, which turns the square label into a round dot.
    dot->setStyleSheet(QStringLiteral("background:#ff9f8a; border-radius:5px;"));
    layout->addWidget(dot);

    auto *label = namedWidget<QLabel>(text, QStringLiteral("badgeText"));
    // Plain text keeps a caption containing markup characters from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return badge;
}

QWidget *SonderiWindow::buildRulesPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 22, 28, 24);
    layout->setSpacing(14);

    layout->addLayout(
        makePageHeader(QStringLiteral("Rules Manager"),
                       QStringLiteral("Control app limits, blocking, and priority from one place."),
                       makeBadge(QStringLiteral("Interactive"))));

    auto *toolbar = new QHBoxLayout;
    rulesSearchEdit = new QLineEdit;
    rulesSearchEdit->setObjectName(QStringLiteral("search"));
    rulesSearchEdit->setPlaceholderText(QStringLiteral("Filter rules..."));
    toolbar->addWidget(rulesSearchEdit, 1);
    // Buttons appear from left to right in the order of these calls. The search box has the only
    // stretch factor, so it takes the spare width.
    auto addButton = [toolbar](const QString &text) {
        auto *button = namedWidget<QPushButton>(text, QStringLiteral("actionButton"));
        toolbar->addWidget(button);
        return button;
    };
    QPushButton *allButton = addButton(QStringLiteral("All"));
    QPushButton *blockedButton = addButton(QStringLiteral("Blocked"));
    QPushButton *limitedButton = addButton(QStringLiteral("Limited"));
    QPushButton *clearButton = addButton(QStringLiteral("Clear all rules"));
    // Adding the toolbar to the page's layout also gives its widgets the page as their parent, so
    // they are deleted with it.
    layout->addLayout(toolbar);

    // Period is the last column, so its index plus one is the column count, and the labels must
    // follow the column order.
    rulesTable = new QTableWidget(0, rulesPeriodColumn + 1);
    rulesTable->setHorizontalHeaderLabels(
        {QStringLiteral("Application"), QStringLiteral("Priority"), QStringLiteral("DL"),
         QStringLiteral("UL"), QStringLiteral("Block"), QStringLiteral("DL KB/s"),
         QStringLiteral("UL KB/s"), QStringLiteral("Sockets"), QStringLiteral("Period")});
    // The name and the period total sort, by a click on their header; the
    // period total largest first at its first click.
    QTableWidgetItem *periodHeader = rulesTable->horizontalHeaderItem(rulesPeriodColumn);
    periodHeader->setData(Qt::InitialSortOrderRole, int(Qt::DescendingOrder));
    periodHeader->setToolTip(
        QStringLiteral("What each application sent and received in the current allowance period"));
    rulesTable->horizontalHeader()->setSectionsClickable(true);
    rulesTable->horizontalHeader()->setSortIndicatorShown(true);
    // Set before sortIndicatorChanged is connected below, so showing the stored order is not taken
    // for a click.
    showRulesSortIndicator();
    rulesTable->verticalHeader()->setVisible(false);
    rulesTable->setAlternatingRowColors(true);
    rulesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    rulesTable->setEditTriggers(userEditTriggers());
    // With this policy the table emits customContextMenuRequested, connected below, instead of
    // handling the menu itself.
    rulesTable->setContextMenuPolicy(Qt::CustomContextMenu);
    rulesTablePress = new PressWatch(rulesTable, [this] { refreshRulesTable(); });
    rulesTable->setWordWrap(false);
    new ColumnFit(rulesTable, nameColumnShare);
    layout->addWidget(rulesTable, 1);

    connect(rulesSearchEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Surrounding spaces are dropped, so a text of only spaces filters like an empty one.
        rulesSearch = text.trimmed();
        refreshRulesTable();
    });
    // The filter is captured by value because the click handler outlives this call.
    auto connectFilter = [this](QPushButton *button, const QString &filter) {
        connect(button, &QPushButton::clicked, this, [this, filter] {
            rulesFilter = filter;
            refreshRulesTable();
        });
    };
    connectFilter(allButton, QStringLiteral("All"));
    connectFilter(blockedButton, QStringLiteral("Blocked"));
    connectFilter(limitedButton, QStringLiteral("Limited"));
    connect(clearButton, &QPushButton::clicked, this, [this] { clearAllRules(); });
    connect(rulesTable, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showRulesTableMenu(pos); });
    connect(rulesTable->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { onRulesSortClicked(column, order); });
    // The signal comes for items changed by code too, not just for the user's edits, unless the
    // table's signals are blocked.
    connect(rulesTable, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { onRulesItemChanged(item); });

    refreshRulesTable();
    return page;
}
