#include "app/sonderi_window.h"
#include "rules/profile_presets.h"

#include "ui/mini_speed_widget.h"
#include "ui/named_widget.h"
#include "ui/page_header.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr quint64 mebibyte = 1048576ULL;
constexpr quint64 gibibyte = 1073741824ULL;

// A form field as a base-10 number. Text that is no number counts as 0; a
// number too long for 64 bits still counts as very large (or very small), so
// that clamping gives the bound the user was heading for.
qint64 parseDecimal(const QString &text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (ok)
        return value;
    // toLongLong fails both for text that is no number and for a number that does not fit, and
    // this pattern tells them apart. 99999999999999999999 matches and gives the largest qint64,
    // the same with a minus sign the smallest, while 12.5 gives 0. It is static so that it is
    // compiled only once.
    static const QRegularExpression digitsOnly(QStringLiteral("^\\s*([+-]?)[0-9]+\\s*$"));
    const QRegularExpressionMatch match = digitsOnly.match(text);
    if (!match.hasMatch())
        return 0;
    return match.captured(1) == QLatin1String("-") ? std::numeric_limits<qint64>::min()
                                                   : std::numeric_limits<qint64>::max();
}

// A null edit counts as 0. With a range of 1 to 28, 40 gives 28, and 0, -3 or abc give 1. The
// clamping is done in 64 bits, before the cast, so a huge number cannot wrap around into the
// range. low must not be above high, as std::clamp requires.
int parseClamped(const QLineEdit *edit, int low, int high) {
    return static_cast<int>(
        std::clamp<qint64>(parseDecimal(edit ? edit->text() : QString()), low, high));
}

QComboBox *comboWith(const QStringList &items, const QString &current) {
    auto *combo = new QComboBox;
    combo->addItems(items);
    // A text that is not among the items leaves the first item selected.
    combo->setCurrentText(current);
    return combo;
}

// Meant for panels from makeSectionPanel, which have a grid. A panel straight from makePanel has
// no layout and gives null, and addField and addCheck use the result unchecked.
QGridLayout *gridOf(QFrame *panel) {
    return qobject_cast<QGridLayout *>(panel->layout());
}

// Callers count rows from 1, as row 0 holds the panel title. The grid gives both widgets to the
// panel, which deletes them with itself.
void addField(QFrame *panel, int row, const QString &caption, QWidget *field) {
    QGridLayout *grid = gridOf(panel);
    grid->addWidget(namedWidget<QLabel>(caption, QStringLiteral("metricLabel")), row, 0);
    grid->addWidget(field, row, 1);
}

QCheckBox *addCheck(QFrame *panel, int row, const QString &text, bool checked) {
    auto *check = new QCheckBox(text);
    check->setChecked(checked);
    gridOf(panel)->addWidget(check, row, 0, 1, 2);
    return check;
}

} // namespace

QFrame *SonderiWindow::makePanel() {
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("panel"));
    return panel;
}

// The title takes row 0 across both columns. Captions get at least 92 pixels, so the fields of
// different panels start at the same distance when captions are short, and the field column takes
// the remaining width.
QFrame *SonderiWindow::makeSectionPanel(const QString &title) {
    QFrame *panel = makePanel();
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    grid->setColumnMinimumWidth(0, 92);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->addWidget(namedWidget<QLabel>(title, QStringLiteral("panelTitle")), 0, 0, 1, 2);
    return panel;
}

// Returns the scroll area, with the page inside it. The combos get their starting text before any
// signal is connected, so filling the profile combo does not call applyProfile.
QWidget *SonderiWindow::buildSettingsPage() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    // In a narrower window the page keeps this width and the scroll area scrolls sideways.
    page->setMinimumWidth(900);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(34, 24, 34, 28);
    layout->setSpacing(14);

    layout->addLayout(makePageHeader(
        QStringLiteral("Control Center"),
        QStringLiteral("Clean settings for plan usage, alerts, startup, and the monitoring table."),
        makeBadge(QStringLiteral("Saved locally"))));

    // Usage Plan
    QFrame *planPanel = makeSectionPanel(QStringLiteral("Usage Plan"));
    settingsProfileCombo = comboWith(profileNames(), currentProfile);
    addField(planPanel, 1, QStringLiteral("Profile"), settingsProfileCombo);
    // Any unit other than MB counts as GB. This agrees with unitCombo, which falls back to its
    // first item, GB, for an unknown text.
    const quint64 unitBytes = packageUnit == QLatin1String("MB") ? mebibyte : gibibyte;
    allowanceEdit = new QLineEdit(QString::number(monthlyLimitBytes / unitBytes));
    addField(planPanel, 2, QStringLiteral("Allowance"), allowanceEdit);
    resetDayEdit = new QLineEdit(QString::number(renewalDay));
    addField(planPanel, 3, QStringLiteral("Reset day"), resetDayEdit);
    unitCombo = comboWith({QStringLiteral("GB"), QStringLiteral("MB")}, packageUnit);
    addField(planPanel, 4, QStringLiteral("Unit"), unitCombo);

    // Startup & Tray
    QFrame *startupPanel = makeSectionPanel(QStringLiteral("Startup & Tray"));
    launchMinimizedCheck =
        addCheck(startupPanel, 1, QStringLiteral("Launch minimized"), startMinimized);
    closeToTrayCheck = addCheck(startupPanel, 2, QStringLiteral("Close to tray"), closeToTray);
    startPausedCheck = addCheck(startupPanel, 3, QStringLiteral("Start paused"), pauseOnLaunch);
    showMiniCheck =
        addCheck(startupPanel, 4, QStringLiteral("Show mini monitor"), miniWidgetEnabled);
    noTrayNoteLabel = namedWidget<QLabel>(
        QStringLiteral("This desktop has no system tray: closing the window quits, and "
                       "Launch minimized starts in the taskbar."),
        QStringLiteral("metricLabel"));
    noTrayNoteLabel->setWordWrap(true);
    noTrayNoteLabel->setVisible(!trayAvailable());
    gridOf(startupPanel)->addWidget(noTrayNoteLabel, 5, 0, 1, 2);

    // Usage Alerts
    QFrame *alertsPanel = makeSectionPanel(QStringLiteral("Usage Alerts"));
    enableAlertsCheck =
        addCheck(alertsPanel, 1, QStringLiteral("Enable alerts"), notificationsEnabled);
    // Despite the 80 in its name, notify80 holds whatever warning level is set; notify95 does the
    // same for the critical level.
    warningPercentEdit = new QLineEdit(QString::number(notify80));
    addField(alertsPanel, 2, QStringLiteral("Warning %"), warningPercentEdit);
    criticalPercentEdit = new QLineEdit(QString::number(notify95));
    addField(alertsPanel, 3, QStringLiteral("Critical %"), criticalPercentEdit);

    // Interface & Data
    QFrame *interfacePanel = makeSectionPanel(QStringLiteral("Interface & Data"));
    compactRowsCheck = addCheck(interfacePanel, 1, QStringLiteral("Compact rows"), compactMode);
    showSystemRowCheck =
        addCheck(interfacePanel, 2, QStringLiteral("Show This PC summary row"), showSystemRow);
    rememberRulesCheck =
        addCheck(interfacePanel, 3, QStringLiteral("Remember rules"), rememberRules);
    titleEdit = new QLineEdit(windowTitleText);
    addField(interfacePanel, 4, QStringLiteral("Title"), titleEdit);
    accentCombo = comboWith({QStringLiteral("Green"), QStringLiteral("Blue"),
                             QStringLiteral("Violet"), QStringLiteral("Coral")},
                            accentColor);
    addField(interfacePanel, 5, QStringLiteral("Accent"), accentCombo);

    // Monitoring Engine
    QFrame *enginePanel = makeSectionPanel(QStringLiteral("Monitoring Engine"));
    refreshEdit = new QLineEdit(QString::number(refreshIntervalMs));
    addField(enginePanel, 1, QStringLiteral("Refresh (ms)"), refreshEdit);
    maxAppsEdit = new QLineEdit(QString::number(maxTableRows));
    addField(enginePanel, 2, QStringLiteral("Max apps"), maxAppsEdit);
    limitKbpsEdit = new QLineEdit(QString::number(defaultLimitKbps));
    addField(enginePanel, 3, QStringLiteral("Limit (KB/s)"), limitKbpsEdit);

    // Panels of one grid row share its height; the slack goes below the last
    // field instead of spreading the fields and the title apart.
    for (QFrame *panel : {planPanel, startupPanel, alertsPanel, interfacePanel, enginePanel})
        gridOf(panel)->setRowStretch(gridOf(panel)->rowCount(), 1);

    auto *sections = new QGridLayout;
    sections->setHorizontalSpacing(18);
    sections->setVerticalSpacing(18);
    sections->setColumnStretch(0, 3);
    sections->setColumnStretch(1, 2);
    sections->addWidget(planPanel, 0, 0);
    sections->addWidget(startupPanel, 0, 1);
    sections->addWidget(alertsPanel, 1, 0);
    sections->addWidget(interfacePanel, 1, 1);
    sections->addWidget(enginePanel, 2, 0, 1, 2);
    sections->addWidget(buildCountedInterfacesPanel(), 3, 0, 1, 2);
    layout->addLayout(sections);

    // Buttons and the plan summary line.
    QFrame *buttonPanel = makePanel();
    auto *buttons = new QGridLayout(buttonPanel);
    buttons->setContentsMargins(28, 18, 28, 18);
    buttons->setHorizontalSpacing(12);
    auto *applyButton =
        namedWidget<QPushButton>(QStringLiteral("Apply changes"), QStringLiteral("save"));
    auto *resetButton = namedWidget<QPushButton>(QStringLiteral("Reset usage counters"),
                                                 QStringLiteral("actionButton"));
    auto *clearButton = namedWidget<QPushButton>(QStringLiteral("Clear rule indicators"),
                                                 QStringLiteral("actionButton"));
    buttons->addWidget(applyButton, 0, 0);
    buttons->addWidget(resetButton, 0, 1);
    buttons->addWidget(clearButton, 0, 2);
    planSummaryLabel = namedWidget<QLabel>(QString(), QStringLiteral("subtitle"));
    planSummaryLabel->setTextFormat(Qt::PlainText);
    buttons->addWidget(planSummaryLabel, 1, 0, 1, 3);
    layout->addWidget(buttonPanel);
    layout->addSpacing(8);

    // The page is handed over once its layout is complete; the scroll area then owns it.
    scroll->setWidget(page);

    connect(applyButton, &QPushButton::clicked, this, [this] { applyControlCenter(); });
    connect(resetButton, &QPushButton::clicked, this, [this] { resetUsageCounters(); });
    connect(clearButton, &QPushButton::clicked, this, [this] { clearRuleIndicators(); });
    connect(settingsProfileCombo, &QComboBox::currentTextChanged, this,
            [this](const QString &text) {
                if (text != currentProfile)
                    applyProfile(text);
            });

    updatePlanSummary();
    return scroll;
}

void SonderiWindow::applyControlCenter() {
    const quint64 amount = static_cast<quint64>(std::clamp<qint64>(
        parseDecimal(allowanceEdit ? allowanceEdit->text() : QString()), 1, 100000));
    if (unitCombo)
        packageUnit = unitCombo->currentText();
    monthlyLimitBytes = amount * (packageUnit == QLatin1String("MB") ? mebibyte : gibibyte);

    const int previousRenewalDay = renewalDay;
    renewalDay = parseClamped(resetDayEdit, 1, 28);
    // The current allowance period is now keyed by the new renewal day. Moving
    // the key along keeps the usage counted so far instead of letting the next
    // tick take the changed key for a new period and zero the counter.
    // The applications' period totals go along with it. The period is that of
    // the day the counters are on, as for the history's day rows: a clock put
    // back behind that day would key an earlier period, which the next tick
    // would leave for a new one.
    if (renewalDay != previousRenewalDay) {
        monthKey = allowancePeriodKey(countedDay(dayKey, currentDate()), renewalDay);
        appTraffic.renamePeriod(monthKey);
    }

    const auto takeChecked = [](const QCheckBox *check, bool &setting) {
        if (check)
            setting = check->isChecked();
    };
    takeChecked(launchMinimizedCheck, startMinimized);
    takeChecked(closeToTrayCheck, closeToTray);
    const bool startPausedBefore = pauseOnLaunch;
    takeChecked(startPausedCheck, pauseOnLaunch);
    takeChecked(enableAlertsCheck, notificationsEnabled);

    notify80 = parseClamped(warningPercentEdit, 1, 99);
    // The critical level always lies above the warning level.
    notify95 = parseClamped(criticalPercentEdit, notify80 + 1, 100);

    takeChecked(compactRowsCheck, compactMode);
    takeChecked(showSystemRowCheck, showSystemRow);
    takeChecked(rememberRulesCheck, rememberRules);
    takeChecked(showMiniCheck, miniWidgetEnabled);
    if (settingsProfileCombo)
        currentProfile = settingsProfileCombo->currentText();
    if (titleEdit) {
        windowTitleText = titleEdit->text().trimmed();
        if (windowTitleText.isEmpty())
            windowTitleText = QStringLiteral("Kelvo Network Monitor");
    }
    if (accentCombo)
        accentColor = accentCombo->currentText();

    refreshIntervalMs = parseClamped(refreshEdit, 250, 10000);
    maxTableRows = parseClamped(maxAppsEdit, 10, 1000);
    defaultLimitKbps = parseClamped(limitKbpsEdit, 1, 100000);
    // Newly counted interfaces start from their next reading, not their lifetime.
    if (countAutomaticallyCheck) {
        countedInterfaces = chosenInterfacesFromPanel();
        countAutomaticallyCheck->setChecked(countedInterfaces.isEmpty());
        refreshInterfacesPanel();
    }

    // Show the values as they were taken; the title keeps what was typed.
    const auto writeBack = [](QLineEdit *edit, qint64 value) {
        if (edit)
            edit->setText(QString::number(value));
    };
    writeBack(allowanceEdit, static_cast<qint64>(amount));
    writeBack(resetDayEdit, renewalDay);
    writeBack(warningPercentEdit, notify80);
    writeBack(criticalPercentEdit, notify95);
    writeBack(refreshEdit, refreshIntervalMs);
    writeBack(maxAppsEdit, maxTableRows);
    writeBack(limitKbpsEdit, defaultLimitKbps);

    applySettingsToUi();
    // "Start paused" pauses now only when it was just switched on; a setting
    // that stays on is about the next start, not about this one.
    if (pauseOnLaunch && !startPausedBefore && !paused)
        setMonitoringPaused(true);
    updatePlanSummary();
    // Saved last: a save that does not reach the store says so after every
    // message of the apply ("Monitoring paused"), which would hide it.
    saveSettings();
}

void SonderiWindow::applySettingsToUi() {
    // A tray host may come or go while the program runs.
    if (noTrayNoteLabel)
        noTrayNoteLabel->setVisible(!trayAvailable());

    setWindowTitle(windowTitleText);
    if (titleLabel)
        titleLabel->setText(windowTitleText);

    // The combos' handlers see the profile that is already current and so do
    // not apply it again.
    for (QComboBox *combo : {settingsProfileCombo, profileCombo}) {
        if (combo && combo->currentText() != currentProfile)
            combo->setCurrentText(currentProfile);
    }

    if (showMiniCheck)
        showMiniCheck->setChecked(miniWidgetEnabled);
    if (trayMiniAction)
        trayMiniAction->setChecked(miniWidgetEnabled);
    if (miniMonitor) {
        miniMonitor->setSpeeds(lastDownloadBytes, lastUploadBytes);
        miniMonitor->setVisible(miniWidgetEnabled);
    }
    // A hidden graph is not fed by the ticks, and while paused no tick
    // comes: the card just shown draws the recorded minutes now.
    refreshRateGraphs();

    if (refreshTimer)
        refreshTimer->setInterval(refreshIntervalMs);
    if (appTable)
        appTable->verticalHeader()->setDefaultSectionSize(compactMode ? 22 : 30);

    refreshDashboard();
}
