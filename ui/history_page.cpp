// The History page: usage bars of the chosen range, the allowance and the
// forecast, the top applications and the CSV export.
#include "app/display_text.h"
#include "app/sonderi_window.h"

#include "history/allowance_period.h"
#include "ui/named_widget.h"
#include "ui/usage_chart.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds the usage history page, fills it from the history store and writes the same usage out as
// CSV. The chosen range is kept as a number in historyRange, which the combo box changes and
// historyRequest turns into the dates to load. The page refresh and the export both start from
// that request, so they cover the same range and allowance settings. The widgets must be built
// before a refresh can fill them, and an export flushes the history before reading it.
struct RangeChoice {
    HistoryRange range;
    const char *text;
    const char *fileTag;
};

// The order here is the order in the combo box, but a range is looked up by its enum value, so
// entries can be moved freely. Each text must also read well in lower case after "used in the",
// and each tag becomes part of a file name.
const RangeChoice rangeChoices[] = {
    {HistoryRange::Last24Hours, "Last 24 hours", "24-hours"},
    {HistoryRange::ThisPeriod, "This period", "period"},
    {HistoryRange::Last12Months, "Last 12 months", "12-months"},
};

// How many applications the page lists.
constexpr int topApplications = 8;

// The item is enabled but neither selectable nor editable, so the table is read-only cell by cell.
// Callers pass only the horizontal alignment, as vertical centring is added here. The table that
// receives the item owns it.
QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

// The text is escaped because the label is rich text: a "<" in it would otherwise be read as
// markup. The colour goes into the style attribute as it is, so it must be a plain colour value.
QLabel *legendEntry(const QString &colour, const QString &text) {
    auto *label = new QLabel(QStringLiteral("<span style='color:%1'>&#9632;</span> %2")
                                 .arg(colour, text.toHtmlEscaped()));
    label->setObjectName(QStringLiteral("appMeta"));
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

QWidget *SonderiWindow::buildHistoryPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 22, 28, 22);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(namedWidget<QLabel>(QStringLiteral("History"), QStringLiteral("title")));
    titles->addWidget(namedWidget<QLabel>(
        QStringLiteral("Usage kept on this computer: by hour, by day and by allowance period."),
        QStringLiteral("subtitle")));
    header->addLayout(titles, 1);
    historyRangeCombo = new QComboBox;
    for (const RangeChoice &choice : rangeChoices)
        historyRangeCombo->addItem(QString::fromLatin1(choice.text), int(choice.range));
    // This runs before the signal is connected below, so restoring the stored range neither
    // refreshes the page nor saves the settings. A stored value that matches no entry gives index
    // -1, which leaves the box without a selection.
    historyRangeCombo->setCurrentIndex(historyRangeCombo->findData(historyRange));
    header->addWidget(historyRangeCombo, 0, Qt::AlignBottom);
    historyExportButton =
        namedWidget<QPushButton>(QStringLiteral("Export CSV..."), QStringLiteral("actionButton"));
    header->addWidget(historyExportButton, 0, Qt::AlignBottom);
    layout->addLayout(header);

    historyStatusLabel = namedWidget<QLabel>(QString(), QStringLiteral("historyStatus"));
    historyStatusLabel->setWordWrap(true);
    historyStatusLabel->setTextFormat(Qt::PlainText);
    historyStatusLabel->setStyleSheet(QStringLiteral(
        "background:#33210b; color:#fde68a; border:1px solid #92400e; border-radius:8px; "
        "padding:8px 12px; font-size:12px;"));
    // A hidden widget takes no room in the layout, so the page shows no empty band while there is
    // no message.
    historyStatusLabel->hide();
    layout->addWidget(historyStatusLabel);

    auto *body = new QHBoxLayout;
    body->setSpacing(14);
    QFrame *chartPanel = makePanel();
    auto *chartLayout = new QVBoxLayout(chartPanel);
    chartLayout->setContentsMargins(16, 14, 16, 12);
    chartLayout->setSpacing(6);
    historyTotalLabel = namedWidget<QLabel>(QString(), QStringLiteral("panelTitle"));
    chartLayout->addWidget(historyTotalLabel);
    historyForecastLabel = namedWidget<QLabel>(QString(), QStringLiteral("historyForecast"));
    // Size and weight are set on the font because refreshHistoryPage replaces this label's style
    // sheet with one that holds a colour alone; put in the sheet, they would be lost at the first
    // refresh.
    QFont forecastFont = historyForecastLabel->font();
    forecastFont.setPixelSize(18);
    forecastFont.setWeight(QFont::DemiBold);
    historyForecastLabel->setFont(forecastFont);
    chartLayout->addWidget(historyForecastLabel);
    historyChart = new UsageChart;
    chartLayout->addWidget(historyChart, 1);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(16);
    legend->addWidget(legendEntry(QStringLiteral("#3b82f6"), QStringLiteral("Download")));
    legend->addWidget(legendEntry(QStringLiteral("#a855f7"), QStringLiteral("Upload")));
    QLabel *runningEntry = legendEntry(QStringLiteral("#22c55e"), QStringLiteral("Period so far"));
    // refreshHistoryPage reads this property to decide whether the entry is shown. Download and
    // Upload carry none and stay visible for each range.
    runningEntry->setProperty("legendOf", int(HistoryRange::ThisPeriod));
    legend->addWidget(runningEntry);
    QLabel *allowanceEntry = legendEntry(QStringLiteral("#f59e0b"), QStringLiteral("Allowance"));
    allowanceEntry->setProperty("legendOf", -1); // every range with an allowance line
    legend->addWidget(allowanceEntry);
    legend->addStretch();
    chartLayout->addLayout(legend);
    body->addWidget(chartPanel, 3);

    QFrame *appsPanel = makePanel();
    auto *appsLayout = new QVBoxLayout(appsPanel);
    appsLayout->setContentsMargins(16, 14, 16, 12);
    appsLayout->setSpacing(8);
    appsLayout->addWidget(
        namedWidget<QLabel>(QStringLiteral("Top applications"), QStringLiteral("panelTitle")));
    historyAppsTable = new QTableWidget(0, 3);
    historyAppsTable->setHorizontalHeaderLabels(
        {QStringLiteral("Application"), QStringLiteral("Used"), QStringLiteral("Share")});
    historyAppsTable->verticalHeader()->hide();
    historyAppsTable->setShowGrid(false);
    historyAppsTable->setSelectionMode(QAbstractItemView::NoSelection);
    historyAppsTable->setFocusPolicy(Qt::NoFocus);
    historyAppsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    historyAppsTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    historyAppsTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    appsLayout->addWidget(historyAppsTable, 1);
    body->addWidget(appsPanel, 2);
    layout->addLayout(body, 1);

    connect(historyRangeCombo, &QComboBox::currentIndexChanged, this, [this] {
        // The member must change before the refresh, which takes the range from it and not from
        // the box.
        historyRange = historyRangeCombo->currentData().toInt();
        refreshHistoryPage();
        // The choice is kept for the next start, as any setting.
        saveSettings();
    });
    connect(historyExportButton, &QPushButton::clicked, this, [this] {
        QString tag;
        for (const RangeChoice &choice : rangeChoices)
            if (int(choice.range) == historyRange)
                tag = QString::fromLatin1(choice.fileTag);
        const QString suggested = QDir::home().filePath(
            QStringLiteral("kelvo-usage-%1-%2.csv")
                .arg(tag, currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("Export usage history"), suggested,
                                         QStringLiteral("CSV files (*.csv)"));
        // The path is empty when the dialog was cancelled; nothing is written then.
        if (!path.isEmpty())
            exportHistoryCsv(path);
    });
    return page;
}

// Gathers the range, the moment, the counted day and the renewal day. For the ranges laid out by
// day, the date of the moment is made to agree with the counted day: if the counters stay on the
// 10th while the clock says the 9th, 14:30, the result is the 10th, 14:30.
HistoryViewRequest SonderiWindow::historyRequest() const {
    // The day the counters are on: a clock set back shows the day they stay on.
    const QDate today = countedDay(dayKey, currentDate());
    QDateTime now = QDateTime::fromMSecsSinceEpoch(wallClockMs());
    // The program's own date decides the ranges laid out by day; the last 24
    // hours are the wall clock's, which stamps the minute and hour rows.
    const auto range = HistoryRange(historyRange);
    if (range != HistoryRange::Last24Hours && now.date() != today)
        now = QDateTime(today, now.time());
    return {range, now, today, renewalDay};
}

// Loads the view once and fills the totals, forecast, chart, legend and table from it, so they
// agree with each other. It does nothing until both the chart and the history exist.
void SonderiWindow::refreshHistoryPage() {
    if (!historyChart || !history)
        return;
    const HistoryViewRequest request = historyRequest();
    const HistoryView view = loadHistoryView(history->store(), request);
    // Stays 0 for the ranges without a forecast, and is passed to the chart as such.
    quint64 projected = 0;
    historyForecastLabel->setVisible(request.range == HistoryRange::ThisPeriod);
    if (request.range == HistoryRange::ThisPeriod) {
        const AllowanceForecast forecast =
            forecastAllowance(view.totalBytes, request.now, renewalDay, monthlyLimitBytes);
        projected = forecast.projected;
        historyForecastLabel->setText(forecastText(forecast));
        // A limit of 0 means no allowance, so the forecast then keeps the green colour. A
        // projection exactly equal to the limit is not over it.
        const bool over = monthlyLimitBytes > 0 && forecast.projected > monthlyLimitBytes;
        historyForecastLabel->setStyleSheet(over ? QStringLiteral("color:#fca5a5;")
                                                 : QStringLiteral("color:#86efac;"));
        // The C locale keeps the month name in English whatever the system language, like the rest
        // of the sentence.
        historyTotalLabel->setText(
            QStringLiteral("%1 used since %2")
                .arg(formatBytes(view.totalBytes),
                     QLocale::c().toString(allowancePeriodStart(request.today, renewalDay),
                                           QStringLiteral("d MMMM"))));
    } else {
        historyTotalLabel->setText(
            QStringLiteral("%1 used in the %2")
                .arg(formatBytes(view.totalBytes), historyRangeCombo->currentText().toLower()));
    }
    historyChart->setView(view, monthlyLimitBytes, projected);
    // The legend names only what this range draws.
    for (QLabel *entry : historyChart->parentWidget()->findChildren<QLabel *>()) {
        // The search also finds the total and forecast labels, which share the panel with the
        // chart. They lack the property and are skipped, so their visibility is not touched here.
        const QVariant of = entry->property("legendOf");
        if (!of.isValid())
            continue;
        // A negative value marks the allowance entry, hidden for the last 24 hours and when no
        // limit is set. Other values name the one range in which the entry is shown.
        entry->setVisible(of.toInt() < 0
                              ? request.range != HistoryRange::Last24Hours && monthlyLimitBytes > 0
                              : HistoryRange(of.toInt()) == request.range);
    }

    // The first entries are taken in the order the view gives them: 12 applications fill 8 rows, 3
    // fill 3, and none empties the table.
    const int rows = int(std::min<qsizetype>(view.apps.size(), topApplications));
    historyAppsTable->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        const HistoryAppShare &app = view.apps[i];
        historyAppsTable->setItem(i, 0, cell(displayText(app.name)));
        historyAppsTable->setItem(i, 1, cell(formatBytes(app.rx + app.tx), Qt::AlignRight));
        // The share is a fraction of one, so 0.256 is shown as "25.6%".
        historyAppsTable->setItem(
            i, 2, cell(QStringLiteral("%1%").arg(app.share * 100.0, 0, 'f', 1), Qt::AlignRight));
    }
}

// Returns true only once the file is in place, even if some recent usage is still pending; the
// toast then says so. Failures while reading or writing are reported by a toast as well.
bool SonderiWindow::exportHistoryCsv(const QString &path) {
    if (!history)
        return false;
    // Must come before the read, or usage still waiting in memory would be left out of the file.
    flushHistory();
    bool read = false;
    const QByteArray csv = historyCsv(history->store(), historyRequest(), &read);
    if (!read) {
        // A file of the header alone would pass for a history without usage.
        const QString why = history->store().errorText();
        showToast(QStringLiteral("Could not export the usage: the history cannot be read") +
                  (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an earlier file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) < 0 || !file.commit()) {
        showToast(QStringLiteral("Could not export the usage: ") + file.errorString());
        return false;
    }
    // What the flush above could not write is not in the file yet.
    showToast(QStringLiteral("Usage exported to ") + QDir::toNativeSeparators(path) +
              (history->hasPending()
                   ? QStringLiteral(", without the last minutes, which the history could not "
                                    "write yet")
                   : QString()));
    return true;
}
