#pragma once

// The main window: home of all program state and of almost every operation.
// Its operations decide with the functions of the core library (records,
// settings, snapshot source, accounting, census, alerts, row choice, rule
// actions, profiles: see docs/architecture.md) and then show the result.
// The operations are defined in the folder of their subsystem:
//   app/      construction, settings store
//   monitor/  tick and accounting, census, new-app notices, usage alerts
//   rules/    rule store and actions, profiles, rules table, context menus
//   views/    dashboard table, plan summary / toast / about, info view
//   ui/       window shell, the page builders, tray and pause
// The usage history (history/) is UI-free; the window records each tick into
// it and draws it on the History page.

#include "app/records.h"
#include "app/settings_store.h"
#include "app/settings_table.h"
#include "history/history_recorder.h"
#include "history/history_view.h"
#include "history/rate_history.h"
#include "monitor/app_traffic_accountant.h"
#include "monitor/census_schedule.h"
#include "monitor/counted_interfaces.h"
#include "monitor/network_snapshot.h"
#include "monitor/usage_accounting.h"
#include "rules/rules_order.h"

#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVector>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

class PressWatch;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class MiniSpeedWidget;
class RateGraph;
class UsageChart;

// A summary card of the dashboard: the frame and its large value text.
struct MetricCard {
    QFrame *frame = nullptr;
    QLabel *valueLabel = nullptr;
};

// One socket line of the Info View.
struct ConnectionRow {
    QString protocol;
    QString localEndpoint;
    QString remoteEndpoint;
    QString stateText;
};

// Finds an asset file: "<dir>/assets/<file>" when it exists, otherwise
// "<dir>/../qt/assets/<file>" unchecked. assetPath() uses the program's folder.
QString assetPathIn(const QString &dir, const QString &fileName);
QString assetPath(const QString &fileName);

// IPv4 address in network byte order to dotted text ("0.0.0.0" on failure).
QString formatIpv4(quint32 address);
// Display name of a TCP state number (1..12), "Unknown" otherwise.
QString tcpStateName(quint32 state);
// An application's traffic totals as the table's tooltip and the Info View
// show them: period, today and session, each down and up.
QString appTotalsText(const AppTotals &totals);

// The stored settings and counters (monthlyLimitBytes ... monthBytes) are
// members inherited from StoredSettings, declared with their keys and
// defaults in app/settings_table.h.
class SonderiWindow : public QMainWindow, public StoredSettings {
public:
    // Over the live system.
    SonderiWindow();
    // Over `source` (tests hand over one built on a generated tree).
    explicit SonderiWindow(std::unique_ptr<NetworkSnapshotSource> source);
    ~SonderiWindow() override;

    // Where every reading of interfaces, sockets and processes comes from.
    std::unique_ptr<NetworkSnapshotSource> snapshotSource;

    // ---- widgets of the window shell --------------------------------------
    QStackedWidget *pageStack = nullptr;
    QPushButton *navDashboardButton = nullptr;
    QPushButton *navRulesButton = nullptr;
    QPushButton *navSettingsButton = nullptr;
    QPushButton *navHistoryButton = nullptr;
    QFrame *titleBar = nullptr;
    QLabel *titleLabel = nullptr;
    QFrame *toastFrame = nullptr;
    QLabel *toastLabel = nullptr;
    QTimer *toastTimer = nullptr; // one hide timer, restarted by every toast

    // ---- dashboard widgets --------------------------------------------------
    QLabel *liveRateLabel = nullptr;
    QComboBox *profileCombo = nullptr;
    QPushButton *pauseButton = nullptr;
    QPushButton *resetSessionButton = nullptr;
    QLineEdit *searchEdit = nullptr;
    QList<QPushButton *> viewTabButtons;
    MetricCard downloadCard;
    MetricCard uploadCard;
    MetricCard activeAppsCard;
    MetricCard monthCard;
    RateGraph *downloadGraph = nullptr;
    RateGraph *uploadGraph = nullptr;
    QTableWidget *appTable = nullptr;
    // Holds the table's rebuild back while a press on it is held.
    PressWatch *appTablePress = nullptr;
    QLabel *infoTitleLabel = nullptr;
    QLabel *infoDetailsLabel = nullptr;
    QScrollArea *infoDetailsScroll = nullptr;
    QPushButton *toggleDlLimitButton = nullptr;
    QPushButton *toggleUlLimitButton = nullptr;
    QPushButton *toggleBlockButton = nullptr;
    QLabel *sessionLabel = nullptr;
    QLabel *peakLabel = nullptr;
    QLabel *topAppLabel = nullptr;
    QLabel *statusLabel = nullptr;

    // ---- rules manager widgets ----------------------------------------------
    QLineEdit *rulesSearchEdit = nullptr;
    QTableWidget *rulesTable = nullptr;
    PressWatch *rulesTablePress = nullptr;

    // ---- control center widgets ---------------------------------------------
    QComboBox *settingsProfileCombo = nullptr;
    QLineEdit *allowanceEdit = nullptr;
    QLineEdit *resetDayEdit = nullptr;
    QComboBox *unitCombo = nullptr;
    QCheckBox *launchMinimizedCheck = nullptr;
    QCheckBox *closeToTrayCheck = nullptr;
    QCheckBox *startPausedCheck = nullptr;
    QCheckBox *showMiniCheck = nullptr;
    QCheckBox *enableAlertsCheck = nullptr;
    QLineEdit *warningPercentEdit = nullptr;
    QLineEdit *criticalPercentEdit = nullptr;
    QCheckBox *compactRowsCheck = nullptr;
    QCheckBox *showSystemRowCheck = nullptr;
    QCheckBox *rememberRulesCheck = nullptr;
    QLineEdit *titleEdit = nullptr;
    QComboBox *accentCombo = nullptr;
    QLineEdit *refreshEdit = nullptr;
    QLineEdit *maxAppsEdit = nullptr;
    QLineEdit *limitKbpsEdit = nullptr;
    QLabel *planSummaryLabel = nullptr;
    QLabel *noTrayNoteLabel = nullptr; // why the tray options do nothing, when they don't
    QCheckBox *countAutomaticallyCheck = nullptr;
    QTableWidget *interfacesTable = nullptr;

    // ---- history page widgets -------------------------------------------------
    QComboBox *historyRangeCombo = nullptr;
    QLabel *historyStatusLabel = nullptr;
    QLabel *historyTotalLabel = nullptr;
    QLabel *historyForecastLabel = nullptr;
    UsageChart *historyChart = nullptr;
    QTableWidget *historyAppsTable = nullptr;
    QPushButton *historyExportButton = nullptr;

    // ---- tray ----------------------------------------------------------------
    QSystemTrayIcon *trayIcon = nullptr;
    QAction *trayPauseAction = nullptr;
    QAction *trayMiniAction = nullptr;

    // ---- lifecycle -----------------------------------------------------------
    QTimer *refreshTimer = nullptr;
    MiniSpeedWidget *miniMonitor = nullptr;

    // ---- state ---------------------------------------------------------------
    quint64 currentRxBytes = 0;
    quint64 currentTxBytes = 0;
    quint64 previousRxBytes = 0;
    quint64 previousTxBytes = 0;
    // The current rates in bytes per second, and their peaks.
    quint64 lastDownloadBytes = 0;
    quint64 lastUploadBytes = 0;
    quint64 sessionBytes = 0;
    quint64 peakDownloadBytes = 0;
    quint64 peakUploadBytes = 0;
    bool dragging = false;
    QPoint dragOffset;
    // A drag of the frameless window's border, where the desktop does not
    // resize the window itself.
    Qt::Edges resizeEdges;
    QRect resizeStartGeometry;
    QPoint resizeStartCursor;
    bool warningAlertSent = false;
    bool criticalAlertSent = false;
    bool quitRequested = false;
    bool paused = false;
    bool dashboardRefreshing = false;
    bool rulesRefreshing = false;
    // Set while a cell edit of the rules table is being applied: the rebuild
    // that follows it must run although the cell's editor is still open.
    bool applyingRulesCellEdit = false;
    QString dashboardSearch;
    QString dashboardFilter = QStringLiteral("All");
    QString rulesSearch;
    QString rulesFilter = QStringLiteral("All");
    // The Rules Manager's order, chosen by a click on a column header.
    RulesSort rulesSort;
    QString dashboardTab = QStringLiteral("Activity");
    QMap<QString, AppRule> rules;
    QMap<QString, QString> appPaths;
    QMap<QString, QIcon> appIcons;
    std::set<QString> knownAppNames;
    bool knownAppsPrimed = false;
    QList<QPushButton *> filterButtons;
    QVector<AppUsage> apps;

    // Each interface at the last good reading, keyed as the snapshot source
    // keys them. A tick counts only interfaces counted in both readings, so
    // an interface that appears or is newly chosen brings no false traffic.
    QMap<QString, InterfaceSample> previousInterfaces;
    // Every interface of the last good reading with what it carried in it.
    QVector<InterfaceTraffic> interfaceTraffic;
    // Wall-clock time (ms since the Unix epoch) that stamps the history's
    // minute and hour rows; replaceable like the date.
    std::function<qint64()> wallClockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Milliseconds of a monotonic clock; replaceable in tests. Rates divide a
    // tick's bytes by the interval measured on it; the store times its saves
    // of the counters by it.
    std::function<qint64()> monotonicMs = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    // What each application's connections carried between the latest two
    // censuses, and its session, day and period totals; the time between
    // those censuses (every tick while the window is watched), and the
    // machine's bytes since the latest one.
    AppTrafficAccountant appTraffic;
    qint64 lastAppTrafficMs = 0;
    qint64 appTrafficIntervalMs = 0;
    ByteCounts machineSinceCensus;
    // Whether the desktop shows tray icons; replaceable in tests.
    std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    // The application the user selected on the dashboard. Rows are rebuilt
    // and re-sorted every tick, so the selection names the process (name and
    // pid), never a row number. Empty name: nothing selected.
    QString selectedAppName;
    quint32 selectedAppPid = 0;
    // The This PC row is selected (told by its row role, not its text).
    bool machineRowSelected = false;
    // The Info View's connection lines, the process they were read for, its
    // socket counts then and when (monotonicMs) they were read.
    QString infoConnectionsText;
    quint32 infoConnectionsPid = 0;
    quint32 infoConnectionsTcp = 0;
    quint32 infoConnectionsUdp = 0;
    qint64 infoConnectionsReadMs = 0;
    static constexpr qint64 infoConnectionsMaxAgeMs = 5000;
    // Set while the dashboard is rebuilt for a change of tab, filter or
    // search: the Info View then follows the highlight.
    bool dashboardViewChanging = false;
    // A message of the user's last action on the status line stays until this
    // time (monotonicMs) before the tick's figures take the line back.
    qint64 statusHeldUntilMs = 0;
    static constexpr qint64 statusHoldMs = 4000;
    // The clock at the last good interface reading, and the time between the
    // two readings of the latest tick.
    qint64 lastReadingMs = 0;
    qint64 lastTickIntervalMs = 0;
    // Today's local date; replaceable so that roll-overs can be exercised.
    std::function<QDate()> currentDate = [] { return QDate::currentDate(); };

    // Which ticks take the census (every one while the window or the mini
    // monitor is on screen), and whether the tables wait for the window to be
    // shown again.
    CensusSchedule censusSchedule;
    // What the readings were at the latest census, to tell a quiet tick;
    // whether this tick took none, so that the accountant's last tick is
    // older than the tick shown.
    InterfaceTotals readingAtCensus;
    SocketCounts socketsAtCensus;
    bool appTrafficStale = false;
    bool dashboardOutdated = false;
    // Which ticks rebuild the tables, from the figures they show.
    TableRefresh tableRefresh;
    ShownFigures shownFigures() const;
    // True when the window was shown and then hidden (to the tray, or at a
    // start minimized), or is minimised: nobody sees it. A window never
    // shown, as a test builds it, is kept up to date as if on screen.
    bool hiddenByUser() const;
    // Rebuilds the tables a hidden window let wait, once it is seen again.
    void refreshIfOutdated();

    // ---- usage history ---------------------------------------------------------
    std::unique_ptr<HistoryRecorder> history;
    RateHistory rateHistory;
    QTimer *historyFlushTimer = nullptr;
    bool historyPauseShown = false;
    QString historyNotice; // the last one-time message, kept on the History page
    // The applications' day and period totals were read back from the
    // history; until then every flush that leaves nothing unwritten tries.
    bool appTotalsFromHistory = false;
    // "Reset usage counters" was pressed during this run: from then on the
    // applications' totals are exactly what the run counted.
    bool usageResetThisRun = false;

    // ---- settings store (app/) ------------------------------------------------
    // Remembers the last save, so that a save that changes nothing is skipped.
    SettingsStore settingsStore;
    // Why the latest save did not reach the store; empty while saves go
    // through.
    QString storeSaveProblem;
    // Tells the user when saves stop reaching the store, and when they reach
    // it again: once for the saves of the ticks, and after every change the
    // user makes that could not be saved (`everyTime`).
    void showStoreSaveProblem(bool everyTime = false);
    void loadSettings();
    // Saves at once: after a change the user made, and on the way out. A
    // change that is not saved says so last, after any message of its own.
    void saveSettings();
    // The save of a tick: the usage counters alone reach the store at most
    // once a minute (SettingsStore::saveCountersWhenDue).
    void saveCountersWhenDue();

    // ---- monitoring (monitor/) --------------------------------------------------
    void tick();
    void resetSession();
    void resetUsageCounters();
    // The census; `tcpRows`, when given, receives the TCP rows it counted.
    QVector<AppUsage> scanApplications(QVector<TcpSocketRow> *tcpRows = nullptr);
    // One application process's download and upload per second in the
    // latest tick; false where per-application traffic is not measured.
    bool appRate(quint32 pid, ByteCounts &perSecond) const;
    void detectNewApps();
    void checkUsageAlerts();
    // Starts the day's and the period's totals afresh, the applications'
    // with them, on a later day or allowance period (rollUsageCounters); a
    // new period clears the alert flags. True when anything rolled.
    bool rollCountersTo(const QDate &today);
    // Takes one interface reading into the current sums and returns the
    // bytes received and sent on the counted interfaces since the previous
    // good reading, whose time it measures into lastTickIntervalMs.
    // The interface reading of the tick; its counted bytes go to the totals.
    InterfaceTotals takeInterfaceReading(quint64 &download, quint64 &upload);
    // Adds the latest tick to the history and the live graphs.
    // `apps`: the per-application bytes of this tick's census, or null when
    // the tick took no census.
    void recordHistoryTick(const QDate &today, const AppTrafficTick *apps);
    // Writes the recorded ticks to the history database and shows its state.
    void flushHistory();
    void showHistoryState();
    // Each application's day and period totals, as the history recorded them,
    // once the history holds everything this run recorded (open, nothing
    // unwritten); each application's session totals are kept.
    void startAppTotalsFromHistory();
    // Where the history database lives: the user's data folder.
    static QString historyDatabasePath();

    // ---- rules (rules/) ---------------------------------------------------------
    AppRule &ruleFor(const QString &name);
    void applyRuleAction(const QString &name, const QString &action);
    void onDashboardItemChanged(QTableWidgetItem *item);
    void toggleSelectedRowCheck(int column);
    void clearAllRules();
    void clearRuleIndicators();
    void applyProfile(const QString &name);
    void refreshRulesTable();
    void onRulesItemChanged(QTableWidgetItem *item);
    void onRulesSortClicked(int column, Qt::SortOrder order);
    void showRulesSortIndicator();
    QTableWidgetItem *periodItem(const QString &name, bool measured) const;
    void showAppTableMenu(const QPoint &pos);
    void showRulesTableMenu(const QPoint &pos);

    // ---- views (views/) ---------------------------------------------------------
    void refreshDashboard();
    // refreshDashboard for a change of tab, filter or search.
    void refreshDashboardView();
    void fillAppRow(int row, const QString &name, const QString &dlText, const QString &ulText,
                    const QString &priorityText, const QString &dlLimitText,
                    const QString &ulLimitText, const QString &blockText,
                    const QString &socketsText, bool systemRow, const QString &appName = QString(),
                    quint32 pid = 0, const QString &ratesToolTip = QString());
    QIcon appIcon(const QString &name);
    void onDashboardSearchChanged(const QString &text);
    void updatePlanSummary();
    void showToast(const QString &text);
    void showAbout();
    // The Info View for the application of `row`; `readConnections` false
    // (the refresh of a tick) keeps the connection lines last read for it.
    void showAppDetails(int row, bool readConnections = true);
    // Takes the current row of the dashboard as the selected application.
    void selectAppAtRow(int row);
    // Puts the highlight on the selected application's row after a rebuild,
    // or says in the Info View that it is no longer listed.
    void restoreAppSelection(bool viewChanged);
    // The dashboard row of the selected application, -1 when it is not listed.
    int selectedAppRow() const;
    // An action's message on the status line, kept there for a few seconds.
    void showStatus(const QString &text);
    QVector<ConnectionRow> listConnections(quint32 pid, int maxConnections);

    // ---- window shell and pages (ui/) ---------------------------------------------
    void buildUi();
    QPushButton *makeNavButton(const QString &glyph, const QString &label, bool checked);
    void showDashboardPage();
    void showRulesPage();
    // Whether the Rules Manager is the page on show.
    bool rulesPageShown() const;
    void showSettingsPage();
    void showHistoryPage();
    void toggleMaximized();
    // Watches the border of the frameless window on its native window, once
    // that exists (called when the window is shown).
    void watchFrameEdges();
    // Starts moving the window from a press on the title bar: the desktop
    // moves it where it can (Wayland allows nothing else), else move() does.
    void beginTitleBarDrag(const QMouseEvent *event);
    // The border of the frameless window: resize cursors and drags.
    bool handleFrameEdgeEvent(QEvent *event);
    QWidget *buildDashboardPage();
    MetricCard makeMetricCard(const QString &frameName, const QString &caption,
                              const QString &value);
    QWidget *buildRulesPage();
    QFrame *makeBadge(const QString &text);
    QWidget *buildSettingsPage();
    QWidget *buildHistoryPage();
    HistoryViewRequest historyRequest() const;
    void refreshHistoryPage();
    // Writes the shown range as CSV and says so in a toast (that the last
    // minutes are missing, when the history could not write them); false,
    // and a toast saying why, when it cannot.
    bool exportHistoryCsv(const QString &path);
    void refreshRateGraphs();
    QFrame *makePanel();
    QFrame *makeSectionPanel(const QString &title);
    void applyControlCenter();
    QFrame *buildCountedInterfacesPanel();
    // Rows for the interfaces of the last reading and the chosen ones that
    // are absent, with their current rates.
    void refreshInterfacesPanel();
    // The names checked in the panel; empty when counting automatically.
    QStringList chosenInterfacesFromPanel() const;
    void applySettingsToUi();
    void toggleMiniMonitor();
    void setMiniMonitorEnabled(bool checked);
    void createTrayIcon();
    void setPaused();
    // Pauses or resumes monitoring and shows it on every pause indicator.
    void setMonitoringPaused(bool on);
    void showMainWindow();
    void openRulesManager();
    void exitApplication();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};
