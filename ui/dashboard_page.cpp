// The Dashboard page: top bar with menus, view tabs, summary cards, quick
// filters, the application table with the Info View beside it, status line.
#include "app/sonderi_window.h"
#include "rules/profile_presets.h"
#include "views/table_cells.h"

#include "ui/named_widget.h"
#include "ui/rate_graph.h"
#include "views/column_fit.h"
#include "views/press_watch.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QLabel *namedLabel(const QString &text, const QString &objectName) {
    return namedWidget<QLabel>(text, objectName);
}

QPushButton *namedButton(const QString &text, const QString &objectName) {
    return namedWidget<QPushButton>(text, objectName);
}

// A row of checkable buttons that act as one choice; only `checkedName` starts
// checked. The buttons are returned in display order.
QList<QPushButton *> addChoiceButtons(QHBoxLayout *layout, const QStringList &names,
                                      const QString &objectName, const QString &checkedName) {
    QList<QPushButton *> buttons;
    for (const QString &name : names) {
        QPushButton *button = namedButton(name, objectName);
        button->setCheckable(true);
        button->setChecked(name == checkedName);
        layout->addWidget(button);
        buttons.append(button);
    }
    return buttons;
}

} // namespace

MetricCard SonderiWindow::makeMetricCard(const QString &frameName, const QString &caption,
                                         const QString &value) {
    auto *frame = new QFrame;
    frame->setObjectName(frameName);
    // Caption and value on the left; a card may add a graph to the right.
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto *layout = new QVBoxLayout;
    layout->setSpacing(2);
    layout->addWidget(namedLabel(caption, QStringLiteral("appMeta")));
    QLabel *valueLabel = namedLabel(value, QStringLiteral("metricValue"));
    layout->addWidget(valueLabel);
    row->addLayout(layout);
    return {frame, valueLabel};
}

QWidget *SonderiWindow::buildDashboardPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    // ---- top bar ----
    auto *topBar = new QFrame;
    topBar->setObjectName(QStringLiteral("classicTop"));
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(12, 8, 12, 8);
    topLayout->setSpacing(8);

    auto *logo = new QLabel;
    logo->setFixedSize(74, 28);
    const QPixmap logoImage(assetPath(QStringLiteral("kelvo-wordmark.svg")));
    if (!logoImage.isNull())
        logo->setPixmap(logoImage.scaled(74, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    topLayout->addWidget(logo);
    topLayout->addSpacing(8);

    auto *menuBar = new QMenuBar;
    // The menus belong to this bar inside the page, never to a desktop-wide
    // global menu.
    menuBar->setNativeMenuBar(false);
    // When the top bar runs short of room (a narrow window, long rate texts)
    // the menu bar is what gives way: menus that do not fit move behind its
    // extension button, instead of every widget of the bar being cut off.
    menuBar->setSizePolicy(QSizePolicy::Preferred, menuBar->sizePolicy().verticalPolicy());
    QMenu *fileMenu = menuBar->addMenu(QStringLiteral("File"));
    QAction *pauseAction = fileMenu->addAction(QStringLiteral("Pause monitoring"));
    QAction *resetAction = fileMenu->addAction(QStringLiteral("Reset session"));
    fileMenu->addSeparator();
    QAction *exitAction = fileMenu->addAction(QStringLiteral("Exit"));
    QMenu *toolsMenu = menuBar->addMenu(QStringLiteral("Tools"));
    QAction *focusSearchAction = toolsMenu->addAction(QStringLiteral("Focus search"));
    QAction *clearSearchAction = toolsMenu->addAction(QStringLiteral("Clear search"));
    toolsMenu->addSeparator();
    QAction *miniAction = toolsMenu->addAction(QStringLiteral("Toggle Mini monitor"));
    QAction *blockSelectedAction = toolsMenu->addAction(QStringLiteral("Toggle Block selected"));
    QMenu *windowMenu = menuBar->addMenu(QStringLiteral("Window"));
    QAction *dashboardAction = windowMenu->addAction(QStringLiteral("Dashboard"));
    QAction *rulesAction = windowMenu->addAction(QStringLiteral("Rules Manager"));
    QAction *settingsAction = windowMenu->addAction(QStringLiteral("Settings"));
    QMenu *helpMenu = menuBar->addMenu(QStringLiteral("Help"));
    QAction *aboutAction = helpMenu->addAction(QStringLiteral("About Kelvo"));
    topLayout->addWidget(menuBar, 0, Qt::AlignVCenter);
    topLayout->addStretch();

    // The two rates one above the other: on one line they would take the
    // room the menus need at the window's minimum width. buildUi makes the
    // label as wide as the longest rates, so the bar does not shift.
    liveRateLabel = namedLabel(QStringLiteral("DL 0 B/s\nUL 0 B/s"), QStringLiteral("classicBlue"));
    liveRateLabel->setTextFormat(Qt::PlainText);
    liveRateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    topLayout->addWidget(liveRateLabel);
    profileCombo = new QComboBox;
    profileCombo->addItems(profileNames());
    profileCombo->setCurrentText(currentProfile);
    topLayout->addWidget(profileCombo);
    pauseButton = namedButton(QStringLiteral("Pause"), QStringLiteral("actionButton"));
    topLayout->addWidget(pauseButton);
    resetSessionButton =
        namedButton(QStringLiteral("Reset session"), QStringLiteral("actionButton"));
    topLayout->addWidget(resetSessionButton);
    searchEdit = new QLineEdit;
    searchEdit->setObjectName(QStringLiteral("search"));
    searchEdit->setPlaceholderText(QStringLiteral("Search app..."));
    topLayout->addWidget(searchEdit);
    pageLayout->addWidget(topBar);

    // ---- view tabs ----
    auto *tabStrip = new QFrame;
    tabStrip->setObjectName(QStringLiteral("classicPanel"));
    auto *tabLayout = new QHBoxLayout(tabStrip);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    const QStringList tabNames = {
        QStringLiteral("Activity"),     QStringLiteral("Rule List"),
        QStringLiteral("Filter List"),  QStringLiteral("Application List"),
        QStringLiteral("Network List"), QStringLiteral("Blocker"),
        QStringLiteral("Priorities")};
    viewTabButtons = addChoiceButtons(tabLayout, tabNames, QStringLiteral("classicTab"),
                                      QStringLiteral("Activity"));
    tabLayout->addStretch();
    pageLayout->addWidget(tabStrip);

    // ---- summary cards ----
    auto *summaryLayout = new QHBoxLayout;
    summaryLayout->setContentsMargins(10, 10, 10, 10);
    summaryLayout->setSpacing(10);
    downloadCard = makeMetricCard(QStringLiteral("summaryBlue"), QStringLiteral("Download"),
                                  QStringLiteral("0 B/s"));
    uploadCard = makeMetricCard(QStringLiteral("summaryViolet"), QStringLiteral("Upload"),
                                QStringLiteral("0 B/s"));
    activeAppsCard = makeMetricCard(QStringLiteral("summaryCoral"), QStringLiteral("Active apps"),
                                    QStringLiteral("0"));
    monthCard = makeMetricCard(QStringLiteral("summaryBlue"), QStringLiteral("Month"),
                               QStringLiteral("0 B"));
    // The last five minutes of each rate, inside its card.
    downloadGraph = new RateGraph(RateGraph::Download);
    downloadCard.frame->layout()->addWidget(downloadGraph);
    uploadGraph = new RateGraph(RateGraph::Upload);
    uploadCard.frame->layout()->addWidget(uploadGraph);
    // No card grows with its value's text, so the row does not shift each
    // time a rate gains or loses a digit: the two rate cards, with their
    // graphs, take three parts of the row each, the other two two parts.
    const int parts[] = {3, 3, 2, 2};
    int card = 0;
    for (const MetricCard &metric : {downloadCard, uploadCard, activeAppsCard, monthCard}) {
        metric.frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        summaryLayout->addWidget(metric.frame, parts[card++]);
    }
    pageLayout->addLayout(summaryLayout);

    // ---- quick filters ----
    auto *filterStrip = new QFrame;
    filterStrip->setObjectName(QStringLiteral("classicPanel"));
    auto *filterLayout = new QHBoxLayout(filterStrip);
    filterLayout->setContentsMargins(10, 8, 10, 8);
    filterLayout->setSpacing(8);
    filterLayout->addWidget(
        namedLabel(QStringLiteral("Quick filters"), QStringLiteral("classicText")));
    const QStringList filterNames = {QStringLiteral("All"), QStringLiteral("Active"),
                                     QStringLiteral("Limited"), QStringLiteral("Blocked"),
                                     QStringLiteral("High Priority")};
    filterButtons =
        addChoiceButtons(filterLayout, filterNames, QStringLiteral("quickFilter"), dashboardFilter);
    filterLayout->addStretch();
    pageLayout->addWidget(filterStrip);

    // ---- application table and Info View ----
    auto *mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);

    appTable = new QTableWidget(0, 8);
    appTable->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("DL Rate"),
                                         QStringLiteral("UL Rate"), QStringLiteral("Priority"),
                                         QStringLiteral("DL Limit"), QStringLiteral("UL Limit"),
                                         QStringLiteral("Block"), QStringLiteral("Sockets")});
    appTable->verticalHeader()->setVisible(false);
    appTable->setAlternatingRowColors(true);
    appTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    appTable->setEditTriggers(userEditTriggers());
    appTable->setContextMenuPolicy(Qt::CustomContextMenu);
    appTablePress = new PressWatch(appTable, [this] { refreshDashboard(); });
    // Rows keep one line: a long name is cut short with an ellipsis instead
    // of wrapping into a second line that the row height would clip.
    appTable->setWordWrap(false);
    // The name keeps a readable share of the table whatever the other
    // columns hold (long limit texts, say); they size to their contents
    // beside it. A name still cut short shows whole on hover. The rates are
    // cut last: a rate cut to "939.3..." no longer tells KB/s from MB/s.
    new ColumnFit(appTable, nameColumnShare, {1, 2});
    mainRow->addWidget(appTable, 1);

    auto *infoPanel = new QFrame;
    infoPanel->setObjectName(QStringLiteral("classicPanel"));
    infoPanel->setFixedWidth(360);
    auto *infoLayout = new QVBoxLayout(infoPanel);
    infoLayout->setContentsMargins(14, 12, 14, 12);
    infoLayout->setSpacing(8);
    infoLayout->addWidget(namedLabel(QStringLiteral("Info View"), QStringLiteral("classicTitle")));
    // The Info View, the session lines and the status line show process
    // names and paths, which any local user can choose: never as rich text.
    infoTitleLabel = namedLabel(QStringLiteral("System overview"), QStringLiteral("classicBlue"));
    infoTitleLabel->setTextFormat(Qt::PlainText);
    infoLayout->addWidget(infoTitleLabel);
    infoLayout->addWidget(namedLabel(QStringLiteral("Details"), QStringLiteral("classicText")));

    auto *detailsBox = new QScrollArea;
    infoDetailsScroll = detailsBox;
    detailsBox->setObjectName(QStringLiteral("infoScroll"));
    detailsBox->setWidgetResizable(true);
    detailsBox->setFrameShape(QFrame::NoFrame);
    detailsBox->setMinimumHeight(155);
    detailsBox->setMaximumHeight(190);
    auto *detailsContent = new QWidget;
    auto *detailsLayout = new QVBoxLayout(detailsContent);
    detailsLayout->setContentsMargins(10, 8, 10, 8);
    infoDetailsLabel =
        namedLabel(QStringLiteral("Select an app to inspect its rules and connections."),
                   QStringLiteral("classicText"));
    infoDetailsLabel->setTextFormat(Qt::PlainText);
    infoDetailsLabel->setWordWrap(true);
    infoDetailsLabel->setStyleSheet(QStringLiteral("color:#e8eefc;"));
    detailsLayout->addWidget(infoDetailsLabel);
    detailsLayout->addStretch();
    detailsBox->setWidget(detailsContent);
    infoLayout->addWidget(detailsBox);

    infoLayout->addWidget(namedLabel(QStringLiteral("Actions"), QStringLiteral("classicText")));
    auto *actionGrid = new QGridLayout;
    actionGrid->setHorizontalSpacing(8);
    actionGrid->setVerticalSpacing(8);
    toggleDlLimitButton =
        namedButton(QStringLiteral("Toggle DL Limit"), QStringLiteral("actionButton"));
    toggleUlLimitButton =
        namedButton(QStringLiteral("Toggle UL Limit"), QStringLiteral("actionButton"));
    toggleBlockButton = namedButton(QStringLiteral("Toggle Block"), QStringLiteral("actionButton"));
    actionGrid->addWidget(toggleDlLimitButton, 0, 0);
    actionGrid->addWidget(toggleUlLimitButton, 0, 1);
    actionGrid->addWidget(toggleBlockButton, 1, 0, 1, 2);
    infoLayout->addLayout(actionGrid);

    infoLayout->addWidget(namedLabel(QStringLiteral("Session"), QStringLiteral("classicText")));
    sessionLabel = namedLabel(QStringLiteral("Session: 0 B"), QStringLiteral("classicText"));
    infoLayout->addWidget(sessionLabel);
    peakLabel =
        namedLabel(QStringLiteral("Peak: 0 B/s down | 0 B/s up"), QStringLiteral("classicText"));
    infoLayout->addWidget(peakLabel);
    topAppLabel = namedLabel(QStringLiteral("Top app: waiting..."), QStringLiteral("classicText"));
    topAppLabel->setTextFormat(Qt::PlainText);
    infoLayout->addWidget(topAppLabel);
    infoLayout->addStretch();
    mainRow->addWidget(infoPanel);
    pageLayout->addLayout(mainRow, 1);

    statusLabel = namedLabel(QStringLiteral("Ready"), QStringLiteral("classicText"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setStyleSheet(QStringLiteral(
        "background:#0e1324; border-top:1px solid #26324a; padding:5px 8px; color:#d8e1f5;"));
    pageLayout->addWidget(statusLabel);

    // ---- connections, made once every widget has its initial content ----
    for (QPushButton *tab : viewTabButtons) {
        const QString name = tab->text();
        connect(tab, &QPushButton::clicked, this, [this, tab, name] {
            for (QPushButton *other : viewTabButtons)
                other->setChecked(other == tab);
            dashboardTab = name;
            refreshDashboardView();
        });
    }
    for (QPushButton *filter : filterButtons) {
        const QString name = filter->text();
        connect(filter, &QPushButton::clicked, this, [this, filter, name] {
            dashboardFilter = name;
            for (QPushButton *other : filterButtons)
                other->setChecked(other == filter);
            refreshDashboardView();
            showToast(QStringLiteral("Filter: ") + name);
        });
    }
    connect(pauseButton, &QPushButton::clicked, this, [this] { setPaused(); });
    connect(pauseAction, &QAction::triggered, this, [this] { setPaused(); });
    connect(resetSessionButton, &QPushButton::clicked, this, [this] { resetSession(); });
    connect(resetAction, &QAction::triggered, this, [this] { resetSession(); });
    connect(exitAction, &QAction::triggered, this, [this] { exitApplication(); });
    connect(focusSearchAction, &QAction::triggered, this, [this] {
        if (!searchEdit)
            return;
        searchEdit->setFocus(Qt::OtherFocusReason);
        searchEdit->selectAll();
    });
    connect(clearSearchAction, &QAction::triggered, this, [this] {
        if (searchEdit)
            searchEdit->clear();
    });
    connect(miniAction, &QAction::triggered, this, [this] { toggleMiniMonitor(); });
    connect(blockSelectedAction, &QAction::triggered, this, [this] { toggleSelectedRowCheck(6); });
    connect(dashboardAction, &QAction::triggered, this, [this] { showDashboardPage(); });
    connect(rulesAction, &QAction::triggered, this, [this] { showRulesPage(); });
    connect(settingsAction, &QAction::triggered, this, [this] { showSettingsPage(); });
    connect(aboutAction, &QAction::triggered, this, [this] { showAbout(); });
    connect(profileCombo, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (text != currentProfile)
            applyProfile(text);
    });
    connect(searchEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { onDashboardSearchChanged(text); });
    connect(appTable, &QTableWidget::currentCellChanged, this,
            [this](int currentRow, int, int, int) { selectAppAtRow(currentRow); });
    connect(appTable, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showAppTableMenu(pos); });
    connect(appTable, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { onDashboardItemChanged(item); });
    connect(toggleDlLimitButton, &QPushButton::clicked, this,
            [this] { toggleSelectedRowCheck(4); });
    connect(toggleUlLimitButton, &QPushButton::clicked, this,
            [this] { toggleSelectedRowCheck(5); });
    connect(toggleBlockButton, &QPushButton::clicked, this, [this] { toggleSelectedRowCheck(6); });

    return page;
}
