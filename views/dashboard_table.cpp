// The Dashboard's live content: the top-bar rates, the summary cards, the
// application table, the Info View's session lines and the status line.
#include "app/display_text.h"
#include "app/sonderi_window.h"
#include "rules/rule_rows.h"
#include "views/dashboard_rows.h"
#include "views/press_watch.h"
#include "views/table_cells.h"

#include <QBrush>
#include <QColor>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString thisPcRow = QStringLiteral("This PC");
const QString noMatchRow = QStringLiteral("No matching apps");

QString rateText(quint64 bytes) {
    return formatBytes(bytes) + QStringLiteral("/s");
}

quint64 socketCount(const AppUsage &app) {
    return quint64(app.tcpCount) + app.udpCount;
}

QString limitText(int kbps) {
    return QStringLiteral("%1 KB/s").arg(kbps);
}

// Names come from any local user's processes, so the caches keyed by them
// are bounded: past this many entries, the names that are neither running
// nor carry a rule are forgotten.
constexpr qsizetype nameCacheLimit = 2048;

template <typename Cache> void forgetNamesExcept(Cache &cache, const QSet<QString> &keep) {
    for (auto it = cache.begin(); it != cache.end();)
        it = keep.contains(it.key()) ? std::next(it) : cache.erase(it);
}

} // namespace

QString appTotalsText(const AppTotals &totals) {
    auto both = [](const ByteCounts &bytes) {
        return formatBytes(bytes.download) + QStringLiteral(" down, ") + formatBytes(bytes.upload) +
               QStringLiteral(" up");
    };
    return QStringLiteral("This period: %1\nToday: %2\nThis session: %3")
        .arg(both(totals.period), both(totals.today), both(totals.session));
}

void SonderiWindow::refreshDashboard() {
    const double usageRatio =
        double(monthBytes) / double(std::max<quint64>(monthlyLimitBytes, quint64(1)));

    if (liveRateLabel)
        liveRateLabel->setText(QStringLiteral("DL ") + rateText(lastDownloadBytes) +
                               QStringLiteral("\nUL ") + rateText(lastUploadBytes));
    if (downloadCard.valueLabel)
        downloadCard.valueLabel->setText(rateText(lastDownloadBytes));
    if (uploadCard.valueLabel)
        uploadCard.valueLabel->setText(rateText(lastUploadBytes));
    if (activeAppsCard.valueLabel)
        activeAppsCard.valueLabel->setText(QString::number(apps.size()));
    if (monthCard.valueLabel)
        monthCard.valueLabel->setText(formatBytes(monthBytes));

    // A press held on the table: its row is rebuilt once the button is up.
    if (appTable && !(appTablePress && appTablePress->deferRebuild())) {
        dashboardRefreshing = true;

        const QVector<const AppUsage *> kept = dashboardRows(
            apps, rules, dashboardTab, dashboardFilter, dashboardSearch, maxTableRows);
        const int listed = int(kept.size());

        // The rebuild does not announce changes of the current cell (the Info
        // View would be refilled from a half-built row); the highlight goes
        // back to the selected application afterwards, wherever its row is.
        const QSignalBlocker quiet(appTable);

        // Every cell of every row is filled below; a cell that comes out as it
        // was keeps its item (setCell), any other gets a new one. An open
        // editor is closed, what it holds thrown away, as by every rebuild.
        const DeferredColumnSizing sizing(appTable);
        if (editorOpen(appTable))
            clearForRebuild(appTable);
        setRowCountForRebuild(appTable, std::max(1, (showSystemRow ? 1 : 0) + listed));

        int row = 0;
        const QString noRate = QStringLiteral("0 B/s");
        const QString off = QStringLiteral("Off");
        const QString normal = QStringLiteral("Normal");
        if (showSystemRow)
            fillAppRow(row++, thisPcRow, rateText(lastDownloadBytes), rateText(lastUploadBytes),
                       normal, off, off, off, QString::number(apps.size()), true);
        const QString defaultLimit = limitText(defaultLimitKbps);
        // Each application's own measured rates; where the platform does
        // not measure connections, a dash rather than a zero.
        const QString notMeasured = QString(QChar(0x2014));
        for (int i = 0; i < listed; ++i) {
            const AppUsage &app = *kept[i];
            appPaths.insert(app.name, app.path);
            ByteCounts rate;
            const bool measured = appRate(app.pid, rate);
            // The rate cells' tips give the application's totals.
            const QString totals =
                measured ? appTotalsText(appTraffic.totalsOf(app.name))
                         : QStringLiteral("Traffic per application is not measured on this "
                                          "system");
            fillAppRow(row++, QStringLiteral("  ") + displayText(app.name),
                       measured ? rateText(rate.download) : notMeasured,
                       measured ? rateText(rate.upload) : notMeasured, normal, defaultLimit,
                       defaultLimit, off, QString::number(socketCount(app)), false, app.name,
                       app.pid, totals);
        }
        if (row == 0)
            fillAppRow(0, noMatchRow, noRate, noRate, normal, off, off, off, QStringLiteral("0"),
                       false);

        restoreAppSelection(dashboardViewChanging);
        dashboardRefreshing = false;
    }

    if (appPaths.size() > nameCacheLimit || appIcons.size() > nameCacheLimit) {
        QSet<QString> keep;
        for (const AppUsage &app : apps)
            keep.insert(app.name);
        for (auto it = rules.cbegin(); it != rules.cend(); ++it)
            keep.insert(it.key());
        forgetNamesExcept(appPaths, keep);
        forgetNamesExcept(appIcons, keep);
    }

    // The Rules Manager follows only while its page is shown (and for the
    // edit of one of its cells); showing the page rebuilds it. With many
    // rules a rebuild that nobody sees would be most of a tick.
    if (rulesPageShown() || applyingRulesCellEdit)
        refreshRulesTable();

    if (sessionLabel)
        sessionLabel->setText(
            QStringLiteral("Session: ") + formatBytes(sessionBytes) + QStringLiteral(" / Month: ") +
            formatBytes(monthBytes) + QStringLiteral(" (") +
            QString::number(std::round(usageRatio * 100.0), 'f', 0) + QStringLiteral("%)"));
    if (peakLabel)
        peakLabel->setText(QStringLiteral("Peak: ") + rateText(peakDownloadBytes) +
                           QStringLiteral(" down | ") + rateText(peakUploadBytes) +
                           QStringLiteral(" up"));
    if (topAppLabel) {
        if (apps.isEmpty())
            topAppLabel->setText(QStringLiteral("Top app: waiting for activity"));
        else
            topAppLabel->setText(QStringLiteral("Top app: ") + displayText(apps.first().name, 24) +
                                 QStringLiteral(" (%1 sockets)").arg(socketCount(apps.first())));
    }
    // The figures wait while the message of a recent action is still up.
    if (statusLabel && monotonicMs() >= statusHeldUntilMs)
        statusLabel->setText(
            QStringLiteral("Applications: %1    Today: %2    Month: %3    Package: %4")
                .arg(QString::number(apps.size()), formatBytes(todayBytes), formatBytes(monthBytes),
                     formatBytes(monthlyLimitBytes)));

    updatePlanSummary();
}

void SonderiWindow::fillAppRow(int row, const QString &name, const QString &dlText,
                               const QString &ulText, const QString &priorityText,
                               const QString &dlLimitText, const QString &ulLimitText,
                               const QString &blockText, const QString &socketsText, bool systemRow,
                               const QString &appName, quint32 pid, const QString &ratesToolTip) {
    if (!appTable)
        return;
    // Only a row with an application name is an application's; This PC and
    // the row that says nothing matches carry none, whatever their text.
    const bool app = !appName.isEmpty();
    const AppRule rule = app ? rules.value(appName) : AppRule{};

    const auto limitShown = [this](int kbps) {
        return limitText(effectiveLimit(kbps, defaultLimitKbps));
    };
    const QString texts[8] = {
        name,
        dlText,
        ulText,
        app ? rule.priority : priorityText,
        app && rule.dlLimit ? limitShown(rule.dlKbps) : dlLimitText,
        app && rule.ulLimit ? limitShown(rule.ulKbps) : ulLimitText,
        app && rule.blocked ? QStringLiteral("On") : blockText,
        socketsText,
    };
    const bool checks[8] = {false,        false,        false,        false,
                            rule.dlLimit, rule.ulLimit, rule.blocked, false};

    for (int column = 0; column < 8; ++column) {
        auto *item = new QTableWidgetItem(texts[column]);
        if (column == 0 && app)
            item->setIcon(appIcon(appName));
        if (column == 0 && systemRow)
            item->setData(machineRowRole, true);
        if (column == 0 && !appName.isEmpty()) {
            item->setData(appNameRole, appName);
            item->setData(appPidRole, pid);
            // The whole name and path on hover, for a cell too narrow to show them.
            item->setToolTip(nameToolTip(appName, appPaths.value(appName)));
        }
        if ((column == 1 || column == 2) && !ratesToolTip.isEmpty())
            item->setToolTip(ratesToolTip);
        if (systemRow) {
            item->setBackground(QBrush(QColor(QStringLiteral("#0ea5e9"))));
            item->setForeground(QBrush(Qt::white));
        }
        if (column >= 1)
            item->setTextAlignment(Qt::AlignCenter);
        if (!systemRow && column >= 4 && column <= 6) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(checks[column] ? Qt::Checked : Qt::Unchecked);
        }
        setCell(appTable, row, column, item);
    }
}

QIcon SonderiWindow::appIcon(const QString &name) {
    const auto cached = appIcons.constFind(name);
    if (cached != appIcons.cend())
        return *cached;

    QIcon icon;
    // The desktop theme knows most programs by name; a name with a path
    // separator would be taken as a file to load, so it is never asked.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
        icon = QIcon::fromTheme(name);
    if (icon.isNull()) {
        const QString path = appPaths.value(name);
        if (!path.isEmpty() && QFile::exists(path)) {
            const QFileIconProvider provider;
            icon = provider.icon(QFileInfo(path));
        }
    }
    if (icon.isNull())
        icon = QIcon(assetPath(QStringLiteral("kelvo-site-icon.svg")));
    appIcons.insert(name, icon);
    return icon;
}

void SonderiWindow::onDashboardSearchChanged(const QString &text) {
    dashboardSearch = text.trimmed();
    if (searchEdit) {
        searchEdit->setProperty("active", !dashboardSearch.isEmpty());
        searchEdit->style()->unpolish(searchEdit);
        searchEdit->style()->polish(searchEdit);
    }
    refreshDashboardView();
}

void SonderiWindow::refreshDashboardView() {
    dashboardViewChanging = true;
    refreshDashboard();
    dashboardViewChanging = false;
}
