// The Dashboard page: its widgets and first texts, the table's set-up, the
// menus, and what the tabs, filters, buttons and menu entries do.
#include "ui/rate_graph.h"
#include "views/table_cells.h"
#include "window_harness.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Builds a fresh window for each case and drives its Dashboard page through the window's own
// widgets, then reads back texts, geometry, table rows and pixels. Most checks come in pairs, a
// _data function that lists the cases and a test that Qt runs once per case. Tests that need table
// content put three fixed apps into the window with fillCensus(), cause a refresh by a click, a
// search text or refreshDashboard(), and read the name column with tableNames(). Tests of size or
// colour must first show the window and wait until it is exposed, because layout and style are
// settled only then.
QWidget *dashboardPage(SonderiWindow &w) {
    return w.pageStack->widget(0);
}

// Searches all descendants of the page's menu bar, so entries inside the menus are found as well
// as the menu titles. The text must match exactly and the first match wins; with no match the
// result is null, which a caller has to test before it triggers the action.
QAction *menuAction(SonderiWindow &w, const QString &text) {
    for (QAction *action : dashboardPage(w)->findChild<QMenuBar *>()->findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Three records; "b.exe" is blocked and "c.exe" limited.
void fillCensus(SonderiWindow &w) {
    // Only the window's data is replaced here and the table stays as it was. A test sees these
    // apps after something refreshes the page. "a.exe" gets no rule, so it is the one that
    // rule-based tabs and filters leave out.
    w.apps = {censusRecord("a.exe", 1), censusRecord("b.exe", 2), censusRecord("c.exe", 3)};
    w.rules["b.exe"].blocked = true;
    w.rules["c.exe"].dlLimit = true;
    // Keeps the table to the three apps, so that expected row lists can be compared whole.
    w.showSystemRow = false;
}

// Returns the names in row order, without the padding around the cell text. A placeholder row
// counts as a name too: an empty result reads as the single entry "No matching apps", not as an
// empty list.
QStringList tableNames(const SonderiWindow &w) {
    QStringList names;
    for (int row = 0; row < w.appTable->rowCount(); ++row)
        names << w.appTable->item(row, 0)->text().trimmed();
    return names;
}

} // namespace

class DashboardPageTest : public QObject {
    Q_OBJECT
private slots:
    void firstTexts_data() {
        // The first column is a key into the maps in firstTexts(), not an object name. Object
        // names are shared, "classicBlue" by two labels and "actionButton" by five buttons, so
        // they could not tell the widgets apart.
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("text");
        QTest::newRow("rates") << "liveRate"
                               << "classicBlue"
                               << "DL 0 B/s\nUL 0 B/s";
        QTest::newRow("pause") << "pause"
                               << "actionButton"
                               << "Pause";
        QTest::newRow("reset") << "reset"
                               << "actionButton"
                               << "Reset session";
        QTest::newRow("info title") << "infoTitle"
                                    << "classicBlue"
                                    << "System overview";
        QTest::newRow("details") << "infoDetails"
                                 << "classicText"
                                 << "Select an app to inspect its rules and connections.";
        QTest::newRow("toggle dl") << "toggleDl"
                                   << "actionButton"
                                   << "Toggle DL Limit";
        QTest::newRow("toggle ul") << "toggleUl"
                                   << "actionButton"
                                   << "Toggle UL Limit";
        QTest::newRow("toggle block") << "toggleBlock"
                                      << "actionButton"
                                      << "Toggle Block";
        QTest::newRow("session") << "session"
                                 << "classicText"
                                 << "Session: 0 B";
        QTest::newRow("peak") << "peak"
                              << "classicText"
                              << "Peak: 0 B/s down | 0 B/s up";
        QTest::newRow("top app") << "topApp"
                                 << "classicText"
                                 << "Top app: waiting...";
        QTest::newRow("status") << "status"
                                << "classicText"
                                << "Ready";
        QTest::newRow("download card") << "downloadCard"
                                       << "metricValue"
                                       << "0 B/s";
        QTest::newRow("upload card") << "uploadCard"
                                     << "metricValue"
                                     << "0 B/s";
        QTest::newRow("apps card") << "activeAppsCard"
                                   << "metricValue"
                                   << "0";
        QTest::newRow("month card") << "monthCard"
                                    << "metricValue"
                                    << "0 B";
    }
    void firstTexts() {
        QFETCH(QString, widget);
        QFETCH(QString, objectName);
        QFETCH(QString, text);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // A key belongs in just one of the two maps. Labels are looked up first, so a key present
        // in both would never reach its button.
        const QMap<QString, QLabel *> labels = {{"liveRate", w.liveRateLabel},
                                                {"infoTitle", w.infoTitleLabel},
                                                {"infoDetails", w.infoDetailsLabel},
                                                {"session", w.sessionLabel},
                                                {"peak", w.peakLabel},
                                                {"topApp", w.topAppLabel},
                                                {"status", w.statusLabel},
                                                {"downloadCard", w.downloadCard.valueLabel},
                                                {"uploadCard", w.uploadCard.valueLabel},
                                                {"activeAppsCard", w.activeAppsCard.valueLabel},
                                                {"monthCard", w.monthCard.valueLabel}};
        const QMap<QString, QPushButton *> buttons = {{"pause", w.pauseButton},
                                                      {"reset", w.resetSessionButton},
                                                      {"toggleDl", w.toggleDlLimitButton},
                                                      {"toggleUl", w.toggleUlLimitButton},
                                                      {"toggleBlock", w.toggleBlockButton}};
        // The cast gives both branches a common type; a QLabel pointer and a QPushButton pointer
        // have none of their own that the conditional operator could pick. A key in neither map
        // yields null here and fails at the next check.
        QWidget *target = labels.contains(widget) ? static_cast<QWidget *>(labels.value(widget))
                                                  : buttons.value(widget);
        QVERIFY(target);
        QCOMPARE(target->objectName(), objectName);
        QCOMPARE(labels.contains(widget) ? labels.value(widget)->text()
                                         : buttons.value(widget)->text(),
                 text);
        // Holds at any depth, so widgets may move between panels of the page, but not to another
        // page.
        QVERIFY(dashboardPage(w)->isAncestorOf(target));
    }

    void cards_data() {
        // The index is the card's place in the list built in cards(). The frame name cannot serve
        // as the key, since the first and the last card both use "summaryBlue".
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("frameName");
        QTest::addColumn<QString>("caption");
        QTest::newRow("download") << 0 << "summaryBlue"
                                  << "Download";
        QTest::newRow("upload") << 1 << "summaryViolet"
                                << "Upload";
        QTest::newRow("active apps") << 2 << "summaryCoral"
                                     << "Active apps";
        QTest::newRow("month") << 3 << "summaryBlue"
                               << "Month";
    }
    void cards() {
        QFETCH(int, index);
        QFETCH(QString, frameName);
        QFETCH(QString, caption);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        const MetricCard card =
            QList<MetricCard>{w.downloadCard, w.uploadCard, w.activeAppsCard, w.monthCard}[index];
        QCOMPARE(card.frame->objectName(), frameName);
        // The value label must be a direct child of the frame; one more container in between would
        // fail this.
        QCOMPARE(card.valueLabel->parentWidget(), card.frame);
        // The frame holds more than one label, so the caption is found by its object name, and the
        // search stays inside this card.
        auto *captionLabel = card.frame->findChild<QLabel *>("appMeta");
        QVERIFY(captionLabel);
        QCOMPARE(captionLabel->text(), caption);
    }

    // At the default size the cards keep their widths whatever their values
    // read, and the longest values still show whole.
    void cardsKeepTheirWidths() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.resize(w.minimumSize());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QList<MetricCard> cards{w.downloadCard, w.uploadCard, w.activeAppsCard, w.monthCard};
        // Handles pending events before measuring, so that a layout change caused by a new text
        // has been carried out when the widths are read.
        auto widths = [&] {
            QCoreApplication::processEvents();
            QList<int> out;
            for (const MetricCard &card : cards)
                out << card.frame->width();
            return out;
        };
        const QList<int> first = widths();
        // Entries follow the order of the cards list: two rates, a count and a monthly total. A
        // change in that order has to be made in both.
        const QStringList longest{"1023.9 KB/s", "1023.9 KB/s", "10000", "1023.9 GB"};
        for (int i = 0; i < cards.size(); ++i)
            cards[i].valueLabel->setText(longest[i]);
        // The macro calls widths() again on each try, so late layout work gets its turn; the test
        // fails if the widths do not return to the first ones in time.
        QTRY_COMPARE(widths(), first);
        // Constant widths alone would also be met by cards that cut their text off, so each label
        // must have at least the width its text asks for.
        for (const MetricCard &card : cards)
            QVERIFY2(card.valueLabel->width() >= card.valueLabel->sizeHint().width(),
                     qPrintable(card.valueLabel->text()));
        // The cards must not get their room by squeezing the graph below its own minimum.
        QVERIFY(w.downloadGraph->width() >= w.downloadGraph->minimumSizeHint().width());
    }

    void topBar() {
        // The environment is set up by hand because the profile has to be in the store before the
        // window is constructed and reads it.
        TestEnvironment env;
        kelvoStore().setValue("currentProfile", "Work"); // as if a previous run had chosen it
        SonderiWindow w(env.system.source());
        QStringList items;
        for (int i = 0; i < w.profileCombo->count(); ++i)
            items << w.profileCombo->itemText(i);
        // Compares the whole list, so order counts as well as content.
        QCOMPARE(items, (QStringList{"Balanced", "Gaming", "Work", "Download", "Strict"}));
        QCOMPARE(w.profileCombo->currentText(), QStringLiteral("Work"));
        QCOMPARE(w.currentProfile, QStringLiteral("Work"));
        QCOMPARE(w.searchEdit->objectName(), QStringLiteral("search"));
        QCOMPARE(w.searchEdit->placeholderText(), QStringLiteral("Search app..."));
        auto *bar = dashboardPage(w)->findChild<QFrame *>("classicTop");
        QVERIFY(bar);
        const QList<QWidget *> inBar = {w.liveRateLabel, w.profileCombo, w.pauseButton,
                                        w.resetSessionButton, w.searchEdit};
        // Each widget must sit directly in the bar. topBarFits() relies on this when it compares
        // their geometry, given in the parent's coordinates, with the bar's own rectangle.
        for (QWidget *widget : inBar)
            QCOMPARE(widget->parentWidget(), bar);
        QVERIFY(bar->findChild<QMenuBar *>());
        // The menu bar belongs to the page, so the main window's own menu slot must not hold one.
        // menuWidget() only looks; menuBar() would create an empty menu bar when there is none and
        // so spoil the check.
        QVERIFY(!w.menuWidget() || !w.menuWidget()->inherits("QMenuBar"));
    }

    // At the smallest window size and with the widest rate texts, every
    // widget of the top bar keeps its full width inside the bar; only the
    // menu bar gives way, its menus moving behind its extension button.
    void topBarFits_data() {
        QTest::addColumn<quint64>("rate");
        QTest::newRow("idle") << quint64(0);
        // This is 1023.9 times 1024 * 1024 bytes: 1023 whole units plus 900/1000 of one. It lies
        // just under the step to the next unit, where the number has the most digits. Multiplying
        // before dividing keeps the fraction in integer arithmetic.
        QTest::newRow("busy") << quint64(1023ULL * 1024 * 1024 + 900ULL * 1024 * 1024 / 1000);
    }
    void topBarFits() {
        QFETCH(quint64, rate);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.resize(w.minimumSize());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The rates are set directly and then drawn by refreshDashboard(), so no traffic or
        // reading is needed to get the wide text.
        w.lastDownloadBytes = rate;
        w.lastUploadBytes = rate;
        w.refreshDashboard();
        QWidget *bar = w.liveRateLabel->parentWidget();
        // The label gets its new text at once but its new width only when the layout runs, so this
        // check has to wait; the ones after it build on the settled layout.
        QTRY_VERIFY(w.liveRateLabel->width() >= w.liveRateLabel->sizeHint().width());
        // Made for the longest rates: the bar does not shift as they change.
        QCOMPARE(w.liveRateLabel->width(), w.liveRateLabel->minimumWidth());
        // The menu bar is left out because it is not held to its size hint; it is checked further
        // down by its visible titles.
        const QList<QWidget *> keepWidth = {w.liveRateLabel, w.profileCombo, w.pauseButton,
                                            w.resetSessionButton, w.searchEdit};
        // Both checks are needed: a widget can have its full width and still stick out of the bar,
        // or lie inside it with its text cut.
        for (QWidget *widget : keepWidth) {
            QVERIFY2(widget->width() >= widget->sizeHint().width(),
                     qPrintable(widget->objectName()));
            QVERIFY(bar->rect().contains(widget->geometry()));
        }
        auto *menuBar = bar->findChild<QMenuBar *>();
        QVERIFY(menuBar->width() > 0);
        QVERIFY(bar->rect().contains(menuBar->geometry()));
        // All four menus show in the bar itself; none hides behind the
        // extension button.
        QStringList shown;
        for (QAction *menu : menuBar->actions()) {
            // The rectangle is in the menu bar's coordinates. A title counts as shown only if it
            // has an area and that area lies wholly inside the bar, so a half-visible title is
            // missing from the list.
            const QRect place = menuBar->actionGeometry(menu);
            if (!place.isEmpty() && menuBar->rect().contains(place))
                shown << menu->text();
        }
        QCOMPARE(shown, (QStringList{"File", "Tools", "Window", "Help"}));
        // This is the name Qt itself gives the extension button. The button may be absent or
        // merely hidden; both mean that no menu was moved away.
        const auto *extension = menuBar->findChild<QWidget *>("qt_menubar_ext_button");
        QVERIFY(!extension || !extension->isVisible());
    }

    void menus() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        auto *bar = dashboardPage(w)->findChild<QMenuBar *>();
        QVERIFY(bar);
        // Each menu is flattened into one string, with "-" for a separator, so an entry that is
        // added, moved or renamed changes the text. The Help menu, for instance, becomes "Help:
        // About Kelvo".
        QStringList layout;
        for (QAction *top : bar->actions()) {
            QStringList entries;
            for (QAction *entry : top->menu()->actions())
                entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
            layout << top->text() + ": " + entries.join(", ");
        }
        // The Tools text is two adjacent literals that the compiler joins into one; a comma
        // between them would make five strings out of four menus.
        QCOMPARE(layout, (QStringList{
                             "File: Pause monitoring, Reset session, -, Exit",
                             "Tools: Focus search, Clear search, -, Toggle Mini monitor, "
                             "Toggle Block selected",
                             "Window: Dashboard, Rules Manager, Settings",
                             "Help: About Kelvo",
                         }));
    }

    void viewTabs_data() {
        // Clicks are made in order, and only the last one decides the expected rows. Each click
        // must name an existing tab, because its position in the list of names is used as an index
        // unchecked.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("blocker") << QStringList{"Blocker"} << QStringList{"b.exe"};
        // This tab lists apps that have a rule of either kind: "b.exe" for its block and "c.exe"
        // for its download limit.
        QTest::newRow("rule list") << QStringList{"Rule List"} << QStringList{"b.exe", "c.exe"};
        QTest::newRow("back to activity")
            << QStringList{"Blocker", "Activity"} << QStringList{"a.exe", "b.exe", "c.exe"};
        // A checkable button can turn itself off on a second click. This case makes sure that the
        // current tab stays checked and its rows stay filtered.
        QTest::newRow("checked tab again")
            << QStringList{"Blocker", "Blocker"} << QStringList{"b.exe"};
    }
    void viewTabs() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, rows);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QStringList names;
        // Collects the names in button order, so that indexOf() below gives the button's own
        // index, and checks the starting state, in which Activity alone is checked.
        for (QPushButton *tab : w.viewTabButtons) {
            names << tab->text();
            QCOMPARE(tab->objectName(), QStringLiteral("classicTab"));
            QVERIFY(tab->isCheckable());
            QCOMPARE(tab->isChecked(), tab->text() == QLatin1String("Activity"));
        }
        QCOMPARE(names, (QStringList{"Activity", "Rule List", "Filter List", "Application List",
                                     "Network List", "Blocker", "Priorities"}));
        fillCensus(w);
        for (const QString &click : clicks)
            w.viewTabButtons[names.indexOf(click)]->click();
        // The window keeps the current tab as its button text, so renaming a button also changes
        // the value compared here.
        QCOMPARE(w.dashboardTab, clicks.last());
        for (QPushButton *tab : w.viewTabButtons)
            QCOMPARE(tab->isChecked(), tab->text() == clicks.last());
        // No refresh is called in this test; the rows are right only if the click itself rebuilds
        // the table.
        QCOMPARE(tableNames(w), rows);
    }

    void quickFilters_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("blocked") << QStringList{"Blocked"} << QStringList{"b.exe"};
        // Blocking is not a limit: "b.exe" is blocked but has no limit set, so it must not appear
        // here.
        QTest::newRow("limited") << QStringList{"Limited"} << QStringList{"c.exe"};
        // None of the three apps matches, so the table shows its placeholder row, and that text is
        // what tableNames() returns.
        QTest::newRow("high priority")
            << QStringList{"High Priority"} << QStringList{"No matching apps"};
        QTest::newRow("back to all")
            << QStringList{"Limited", "All"} << QStringList{"a.exe", "b.exe", "c.exe"};
        // The page starts on All, so this single click hits the filter that is already checked. It
        // must stay checked, and the toast is expected in this case too.
        QTest::newRow("checked filter again")
            << QStringList{"All"} << QStringList{"a.exe", "b.exe", "c.exe"};
    }
    void quickFilters() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, rows);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QStringList names;
        for (QPushButton *filter : w.filterButtons) {
            names << filter->text();
            QCOMPARE(filter->objectName(), QStringLiteral("quickFilter"));
            // The starting filter is read from the window instead of being written out, so this
            // checks that buttons and state agree.
            QCOMPARE(filter->isChecked(), filter->text() == w.dashboardFilter);
        }
        QCOMPARE(names, (QStringList{"All", "Active", "Limited", "Blocked", "High Priority"}));
        fillCensus(w);
        for (const QString &click : clicks)
            w.filterButtons[names.indexOf(click)]->click();
        QCOMPARE(w.dashboardFilter, clicks.last());
        for (QPushButton *filter : w.filterButtons)
            QCOMPARE(filter->isChecked(), filter->text() == clicks.last());
        QCOMPARE(tableNames(w), rows);
        // Asks for the toast's own hidden flag, because this test does not show the window:
        // isVisible() is false for a child as long as its parent window is not shown.
        QVERIFY(!w.toastFrame->isHidden());
        QCOMPARE(w.toastLabel->text(), "Filter: " + clicks.last());
    }

    void table() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QTableWidget *t = w.appTable;
        QCOMPARE(t->columnCount(), 8);
        QStringList headers;
        for (int c = 0; c < t->columnCount(); ++c)
            headers << t->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"Name", "DL Rate", "UL Rate", "Priority", "DL Limit",
                                       "UL Limit", "Block", "Sockets"}));
        // Building the window must leave the table empty, so this has to come before the refresh
        // below.
        QCOMPARE(t->rowCount(), 0); // filled by the first refresh
        QVERIFY(t->verticalHeader()->isHidden());
        QVERIFY(t->alternatingRowColors());
        QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(t->editTriggers(), userEditTriggers());
        QCOMPARE(t->contextMenuPolicy(), Qt::CustomContextMenu);
        // With sorting on, the table would reorder rows while cells are being set, and row numbers
        // used during a fill would no longer fit.
        QVERIFY(!t->isSortingEnabled());
        QVERIFY(!t->wordWrap());

        // As shown: every header can be read whole, the columns fill the
        // table's width with nothing left over, and a wider window widens
        // the name column alone.
        fillCensus(w);
        w.refreshDashboard();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QHeaderView *header = t->horizontalHeader();
        const auto widths = [header] {
            QList<int> list;
            for (int c = 0; c < header->count(); ++c)
                list << header->sectionSize(c);
            return list;
        };
        // length() is the sum of all column widths. Equality with the viewport rules out both a
        // gap at the right and columns that run past the edge. It is retried because the layout
        // may follow the exposure.
        QTRY_COMPARE(header->length(), header->viewport()->width());
        // The column must be strictly wider than its caption's text, as a header section also
        // needs room for its margins.
        for (int c = 0; c < t->columnCount(); ++c)
            QVERIFY2(header->sectionSize(c) > header->fontMetrics().horizontalAdvance(headers[c]),
                     qPrintable(headers[c]));
        const QList<int> before = widths();
        w.resize(w.width() + 300, w.height());
        // Waits for the name column to grow, the sign that the resize has arrived, so the two
        // comparisons after it do not read the old layout.
        QTRY_VERIFY(widths()[0] > before[0]);
        // Columns 1 to 7 must be unchanged. As the total again equals the viewport width, the
        // whole gain has gone to column 0.
        QCOMPARE(widths().mid(1), before.mid(1));
        QCOMPARE(header->length(), header->viewport()->width());
    }

    // The Info View keeps its width, the same at every window width; the
    // table takes the rest, the details box keeps between 155 and 190 pixels.
    void infoPanelSize_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("minimum width") << 1180;
        QTest::newRow("wide window") << 1700;
    }
    void infoPanelSize() {
        QFETCH(int, windowWidth);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.resize(windowWidth, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *panel = w.infoTitleLabel->parentWidget();
        QCOMPARE(panel->objectName(), QStringLiteral("classicPanel"));
        // A resize of a shown window may take effect late, and the widths below depend on it.
        QTRY_COMPARE(w.width(), windowWidth);
        // Equal to both its minimum and its maximum, the panel has a fixed width, which is why the
        // same checks hold for 1180 and 1700 pixels.
        QCOMPARE(panel->width(), panel->minimumWidth());
        QCOMPARE(panel->width(), panel->maximumWidth());
        // The two widths must add up to the page exactly, so a margin or a gap between table and
        // panel would fail here.
        QCOMPARE(w.appTable->width() + panel->width(), dashboardPage(w)->width());
        auto *details = panel->findChild<QScrollArea *>("infoScroll");
        QVERIFY(details);
        QVERIFY(details->widgetResizable());
        QVERIFY(details->height() >= 155 && details->height() <= 190);
        QVERIFY(details->isAncestorOf(w.infoDetailsLabel));
        QVERIFY(w.infoDetailsLabel->wordWrap());
        // Long details scroll inside the box instead of growing it.
        w.infoDetailsLabel->setText(QString("line\n").repeated(60));
        // A plain wait, because the height is right already: a retried check would pass at once,
        // before the 60 lines had been laid out.
        QTest::qWait(50);
        QVERIFY(details->height() <= 190);
    }

    void actions_data() {
        // A trigger is "button:" or "menu:" followed by the visible text. An effect is "paused",
        // "reset", "about" or "page" with an index, and actions() has a branch for each form.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("effect");
        QTest::newRow("pause button") << "button:Pause"
                                      << "paused";
        QTest::newRow("pause menu entry") << "menu:Pause monitoring"
                                          << "paused";
        QTest::newRow("reset button") << "button:Reset session"
                                      << "reset";
        QTest::newRow("reset menu entry") << "menu:Reset session"
                                          << "reset";
        QTest::newRow("rules manager") << "menu:Rules Manager"
                                       << "page 1";
        QTest::newRow("settings") << "menu:Settings"
                                  << "page 2";
        QTest::newRow("dashboard") << "menu:Dashboard"
                                   << "page 0";
        QTest::newRow("about") << "menu:About Kelvo"
                               << "about";
    }
    void actions() {
        QFETCH(QString, trigger);
        QFETCH(QString, effect);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // Starts from a value other than zero, so that the reset cases can tell a real reset from
        // a session that was empty anyway.
        w.sessionBytes = 4096;
        // Each page case must begin on another page, or an entry that does nothing would pass.
        // "page 0" therefore starts on page 2 and all other cases on page 0.
        w.pageStack->setCurrentIndex(effect == "page 0" ? 2 : 0);
        // Takes everything after the first colon: "menu:Reset session" gives "Reset session".
        const QString name = trigger.section(':', 1);
        if (trigger.startsWith("button:")) {
            QPushButton *button =
                name == QLatin1String("Pause") ? w.pauseButton : w.resetSessionButton;
            // Any name other than "Pause" selects the reset button above; comparing the text
            // catches a case that names some other button.
            QCOMPARE(button->text(), name);
            button->click();
        } else {
            QAction *action = menuAction(w, name);
            QVERIFY(action);
            action->trigger();
        }
        if (effect == "paused")
            QVERIFY(w.paused);
        else if (effect == "reset")
            QCOMPARE(w.sessionBytes, quint64(0));
        else if (effect == "about")
            QVERIFY(w.infoDetailsLabel->text().startsWith("Kelvo Network Monitor\n"));
        else
            QCOMPARE(w.pageStack->currentIndex(), effect.right(1).toInt());
    }

    void searchEntries() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        fillCensus(w);
        // Setting the text is enough to filter the table, since the change itself triggers the
        // refresh. Part of a name matches: "b.e" leaves only "b.exe".
        w.searchEdit->setText("b.e");
        QCOMPARE(tableNames(w), QStringList{"b.exe"});
        QVERIFY(w.searchEdit->property("active").toBool());

        menuAction(w, "Focus search")->trigger();
        // Checks the selected text and not the keyboard focus, which a window that was never shown
        // does not get.
        QCOMPARE(w.searchEdit->selectedText(), QStringLiteral("b.e"));

        menuAction(w, "Clear search")->trigger();
        // Clearing has to reach four places: the field, the stored search, the "active" property
        // and the table, which lists all three apps again.
        QVERIFY(w.searchEdit->text().isEmpty());
        QVERIFY(w.dashboardSearch.isEmpty());
        QVERIFY(!w.searchEdit->property("active").toBool());
        QCOMPARE(tableNames(w), (QStringList{"a.exe", "b.exe", "c.exe"}));

        // On an empty field there is no text change and so no refresh.
        w.statusLabel->setText("untouched");
        // The marker text stands in the status line, so an entry that led to a refresh would show
        // by replacing it.
        menuAction(w, "Clear search")->trigger();
        QCOMPARE(w.statusLabel->text(), QStringLiteral("untouched"));
    }

    // The sheet's look on the page, sampled where each widget shows only its
    // own background; the search field changes look while it holds text.
    void pageLook_data() {
        // Written as kind and argument, split at the colon in pageLook(): a button text, a card
        // index or a search text. "search:" has an empty argument and so leaves the field empty.
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("color");
        QTest::newRow("checked tab") << "tab:Activity"
                                     << "#15a34a";
        QTest::newRow("unchecked tab") << "tab:Blocker"
                                       << "#11182b";
        QTest::newRow("checked filter") << "filter:All"
                                        << "#2563eb";
        QTest::newRow("unchecked filter") << "filter:Blocked"
                                          << "#0e1324";
        QTest::newRow("download card") << "card:0"
                                       << "#101a33";
        QTest::newRow("upload card") << "card:1"
                                     << "#1b1535";
        QTest::newRow("apps card") << "card:2"
                                   << "#32171a";
        QTest::newRow("status line") << "status"
                                     << "#0e1324";
        QTest::newRow("search field") << "search:"
                                      << "#090d19";
        QTest::newRow("search field with text") << "search:chat"
                                                << "#10182c";
    }
    void pageLook() {
        QFETCH(QString, widget);
        QFETCH(QString, color);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString kind = widget.section(':', 0, 0);
        const QString arg = widget.section(':', 1);
        QWidget *target = nullptr;
        QPoint point;
        if (kind == "tab" || kind == "filter") {
            // The button is found by its text; a text that no button has leaves the target null
            // and fails the check after the loop.
            for (QPushButton *b : kind == "tab" ? w.viewTabButtons : w.filterButtons)
                if (b->text() == arg)
                    target = b;
            QVERIFY(target);
            // Horizontally in the middle but only 3 pixels from the top, which is above the
            // caption and inside the border.
            point = QPoint(target->width() / 2, 3);
        } else if (kind == "card") {
            // Only three cards are listed, so the argument must be 0, 1 or 2.
            target = QList<MetricCard>{w.downloadCard, w.uploadCard, w.activeAppsCard}[arg.toInt()]
                         .frame;
            // Near the right edge and at half height, away from the labels at the left and from
            // the rounded corners.
            point = QPoint(target->width() - 6, target->height() / 2);
        } else if (kind == "status") {
            target = w.statusLabel;
            point = QPoint(target->width() - 4, target->height() / 2);
        } else {
            // On a new window the field is already empty, so an empty argument changes nothing and
            // the plain look is sampled.
            w.searchEdit->setText(arg);
            target = w.searchEdit;
            point = QPoint(target->width() - 5, target->height() / 2);
        }
        // The point is in widget coordinates while pixel() counts image pixels, so the two agree
        // at a device pixel ratio of 1. name() gives lower-case "#rrggbb", and the expected
        // colours must be written the same way.
        QCOMPARE(QColor(target->grab().toImage().pixel(point)).name(), color);
    }
};

QTEST_MAIN(DashboardPageTest)
#include "test_dashboard_page.moc"
