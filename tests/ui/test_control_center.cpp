/*
 * Opens the real main window over a private settings folder and an empty fake system, then checks
 * its settings form from both ends. Loading tests write keys to the store before open() and
 * compare what the widgets show. Applying tests edit the widgets, press "Apply changes" and
 * compare the window's fields, the text left in the form and, for many settings, the stored value.
 * The order matters, because stored values have to be in place when the window is built. The small
 * lookup helpers let one data-driven function cover many settings by key.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"
#include "ui/mini_speed_widget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Both units are powers of 1024, so 500 typed with MB has to give 500 * 1048576 = 524288000 bytes,
// not 500000000.
constexpr quint64 MiB = 1048576ULL;
constexpr quint64 GiB = 1073741824ULL;

// The Control Center line edit that edits one setting.
QLineEdit *fieldFor(const SonderiWindow &w, const QString &setting) {
    // Built anew at each call, so it holds the widgets of the window passed in. A key that is not
    // listed gives a null pointer, which the caller has to check before use.
    const QMap<QString, QLineEdit *> fields{
        {"monthlyLimitBytes", w.allowanceEdit}, {"renewalDay", w.resetDayEdit},
        {"notify80", w.warningPercentEdit},     {"notify95", w.criticalPercentEdit},
        {"windowTitleText", w.titleEdit},       {"refreshIntervalMs", w.refreshEdit},
        {"maxTableRows", w.maxAppsEdit},        {"defaultLimitKbps", w.limitKbpsEdit},
    };
    return fields.value(setting);
}

// The window's field of one setting, by its settings key.
QVariant settingOf(const SonderiWindow &w, const QString &setting) {
    // The allowance is wrapped as quint64 so that its variant has the same type as the expected
    // values of the data rows. An unlisted key gives an invalid variant, which equals none of the
    // expected values.
    const QMap<QString, QVariant> values{
        {"monthlyLimitBytes", QVariant::fromValue<quint64>(w.monthlyLimitBytes)},
        {"renewalDay", w.renewalDay},
        {"notify80", w.notify80},
        {"notify95", w.notify95},
        {"windowTitleText", w.windowTitleText},
        {"refreshIntervalMs", w.refreshIntervalMs},
        {"maxTableRows", w.maxTableRows},
        {"defaultLimitKbps", w.defaultLimitKbps},
    };
    return values.value(setting);
}

// Every widget of the form exists (the page was built with the window).
bool hasForm(const SonderiWindow &w) {
    // Tests call this inside QVERIFY before they touch the form, so a widget that was not built
    // ends the test with a failure instead of a crash on a null pointer.
    return w.settingsProfileCombo && w.allowanceEdit && w.resetDayEdit && w.unitCombo &&
           w.launchMinimizedCheck && w.closeToTrayCheck && w.startPausedCheck && w.showMiniCheck &&
           w.enableAlertsCheck && w.warningPercentEdit && w.criticalPercentEdit &&
           w.compactRowsCheck && w.showSystemRowCheck && w.rememberRulesCheck && w.titleEdit &&
           w.accentCombo && w.refreshEdit && w.maxAppsEdit && w.limitKbpsEdit && w.planSummaryLabel;
}

QPushButton *buttonWithText(QWidget *root, const QString &text) {
    // Searches the whole tree below `root`, hidden pages included, and compares the text exactly.
    // The first match wins, so a caller that means a button of one page should pass that page as
    // the root.
    const auto buttons = root->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// The base makes a fresh settings folder and fake system before each test function and each data
// row. The window is not built in setUp(), because several tests must first write to the store;
// each test calls open() when it is ready.
class ControlCenterTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> window;

    SonderiWindow &open() {
        // The new window is complete before the assignment destroys a previous one. A test that
        // needs the first window gone before the second reads the store has to reset `window`
        // itself.
        window = std::make_unique<SonderiWindow>(fake->source());
        return *window;
    }

    // Presses "Apply changes" the way the user does.
    void pressApply() {
        // QVERIFY returns from this helper only: a missing button marks the test as failed, but
        // the caller runs on to its own checks. click() also works on a button that is not on
        // screen, so most tests never show the window. They compare right after this returns and
        // so rely on the click being handled synchronously.
        QPushButton *apply = buttonWithText(window.get(), QStringLiteral("Apply changes"));
        QVERIFY(apply);
        apply->click();
    }

protected:
    // The window goes first, while the fake system it reads and the temporary settings folder
    // still exist; anything it might write while closing stays in that folder.
    void tearDown() override { window.reset(); }

private slots:

    void pageLayout() {
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        QVERIFY(w.pageStack);
        // The settings page is expected at index 2 of the stack, inside its scroll area. A page of
        // another type there makes the cast null and fails the next check.
        auto *scroll = qobject_cast<QScrollArea *>(w.pageStack->widget(2));
        QVERIFY(scroll);
        QCOMPARE(scroll->objectName(), QStringLiteral("settingsScroll"));
        QVERIFY(scroll->widgetResizable());
        QCOMPARE(scroll->widget()->objectName(), QStringLiteral("page"));

        // As shown at the window's first size: no sideways scrolling, the
        // sections in two columns read left to right and top to bottom, the
        // engine section across both, every section title readable.
        w.showSettingsPage();
        // Widget geometry is only meaningful once the window is shown and laid out, so the page is
        // selected and exposed before any position is measured.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Retried while events are processed, since the layout may still be settling just after
        // the window is exposed.
        QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        QMap<QString, QRect> at;
        for (const QString &name : QStringList{"Usage Plan", "Startup & Tray", "Usage Alerts",
                                               "Interface & Data", "Monitoring Engine"}) {
            QLabel *title = nullptr;
            for (QLabel *label : scroll->findChildren<QLabel *>(QStringLiteral("panelTitle")))
                if (label->text() == name)
                    title = label;
            // isVisible() is true only if every ancestor is shown too, so this also confirms that
            // the settings page is the current one.
            QVERIFY2(title && title->isVisible(), qPrintable(name));
            // A label narrower than its size hint would cut its text off.
            QVERIFY2(title->width() >= title->sizeHint().width(), qPrintable(name));
            QWidget *panel = title->parentWidget();
            QCOMPARE(panel->objectName(), QStringLiteral("panel"));
            // Positions are taken relative to the scrolled content, not the viewport, so they do
            // not depend on the scroll position or on how deep a panel is nested.
            at[name] = QRect(panel->mapTo(scroll->widget(), QPoint(0, 0)), panel->size());
        }
        const QRect plan = at["Usage Plan"], startup = at["Startup & Tray"],
                    alerts = at["Usage Alerts"], iface = at["Interface & Data"],
                    engine = at["Monitoring Engine"];
        QCOMPARE(startup.top(), plan.top());
        // QRect::right() is left + width - 1, so the strict comparison allows panels that touch:
        // one at x 0 with width 300 ends at 299, and a neighbour starting at 300 passes.
        QVERIFY(plan.right() < startup.left());
        QCOMPARE(alerts.left(), plan.left());
        QVERIFY(plan.bottom() < alerts.top());
        QCOMPARE(iface.left(), startup.left());
        QCOMPARE(iface.top(), alerts.top());
        // The two sections above may differ in height, so the engine section has to start below
        // the taller one.
        QVERIFY(qMax(alerts.bottom(), iface.bottom()) < engine.top());
        QCOMPARE(engine.left(), plan.left());
        QCOMPARE(engine.right(), startup.right());

        // The badge and the three buttons of the button panel.
        bool badge = false;
        for (QLabel *label : scroll->findChildren<QLabel *>())
            badge = badge || label->text() == QStringLiteral("Saved locally");
        QVERIFY(badge);
        const QList<QPair<QString, QString>> buttons{{"Apply changes", "save"},
                                                     {"Reset usage counters", "actionButton"},
                                                     {"Clear rule indicators", "actionButton"}};
        for (const auto &[text, objectName] : buttons) {
            QPushButton *button = buttonWithText(scroll, text);
            QVERIFY2(button, qPrintable(text));
            QCOMPARE(button->objectName(), objectName);
        }
        QVERIFY(w.planSummaryLabel);
        // Nothing was stored, so this line shows the defaults. The allowance of 107374182400 bytes
        // divided by 1073741824 gives the 100.0 GB.
        QCOMPARE(w.planSummaryLabel->text(),
                 QStringLiteral("Active profile: Balanced / 100.0 GB allowance / resets on day "
                                "1 / alert levels 80% and 95%"));
    }

    // What the form shows for stored settings.
    void initialContent_data() {
        // `key` and `stored` go into the settings store; `widget` is a short name looked up in the
        // map of texts in initialContent(), not a member of the window.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("shown");
        // Integer division: 1610612736 / 1073741824 gives 1, and the half is not shown.
        QTest::newRow("allowance in GB rounds down")
            << "monthlyLimitBytes" << QVariant::fromValue<quint64>(GiB * 3 / 2) << "allowance"
            << "1";
        // Loading does not raise the figure to the minimum of 1 that applying enforces: one byte
        // short of a GB shows as 0.
        QTest::newRow("allowance below one GB")
            << "monthlyLimitBytes" << QVariant::fromValue<quint64>(GiB - 1) << "allowance"
            << "0";
        QTest::newRow("default allowance")
            << "monthlyLimitBytes" << QVariant::fromValue<quint64>(107374182400ULL) << "allowance"
            << "100";
        QTest::newRow("reset day") << "renewalDay" << QVariant(17) << "resetDay"
                                   << "17";
        // A stored text that matches no item leaves the combo box on its first entry, so the form
        // never shows a unit it does not offer.
        QTest::newRow("unknown unit keeps first item") << "packageUnit" << QVariant("TB") << "unit"
                                                       << "GB";
        QTest::newRow("unknown accent keeps first item")
            << "accentColor" << QVariant("Pink") << "accent"
            << "Green";
        QTest::newRow("accent") << "accentColor" << QVariant("Coral") << "accent"
                                << "Coral";
        QTest::newRow("unknown profile keeps first item")
            << "currentProfile" << QVariant("Turbo") << "profile"
            << "Balanced";
        QTest::newRow("profile") << "currentProfile" << QVariant("Work") << "profile"
                                 << "Work";
        // Blanks and markup show exactly as stored. Trimming belongs to applying, as the "title
        // trimmed" row of fieldToSetting_data() shows.
        QTest::newRow("title") << "windowTitleText" << QVariant("  Net <b>") << "title"
                               << "  Net <b>";
        QTest::newRow("refresh") << "refreshIntervalMs" << QVariant(2500) << "refresh"
                                 << "2500";
        QTest::newRow("no digit grouping") << "defaultLimitKbps" << QVariant(100000) << "limit"
                                           << "100000";
    }
    void initialContent() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, widget);
        QFETCH(QString, shown);
        // The temporary store object writes its value out when it is destroyed at the end of this
        // statement. That has to come before open(), which builds the window from the store.
        kelvoStore().setValue(key, stored);
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        const QMap<QString, QString> texts{
            {"allowance", w.allowanceEdit->text()},
            {"resetDay", w.resetDayEdit->text()},
            {"unit", w.unitCombo->currentText()},
            {"accent", w.accentCombo->currentText()},
            {"profile", w.settingsProfileCombo->currentText()},
            {"title", w.titleEdit->text()},
            {"refresh", w.refreshEdit->text()},
            {"limit", w.limitKbpsEdit->text()},
        };
        QCOMPARE(texts.value(widget), shown);
    }

    // One typed field: the setting it gives (in memory and in the store) and
    // what the field shows after applying.
    void fieldToSetting_data() {
        // `unit` is selected for every row, though only the allowance rows depend on it.
        // `expected` is compared with the field in memory and with the store, while `shownAfter`
        // is separate because the title box may differ from the title that was taken.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("shownAfter");
        // Keeps the expected byte counts in the same variant type that settingOf() returns for the
        // allowance.
        const auto bytes = [](quint64 b) { return QVariant::fromValue<quint64>(b); };
        // The allowance is held between 1 and 100000 of the selected unit. Zero, empty text,
        // letters and negative numbers all end at the lower bound, so the limit can never become 0
        // bytes.
        QTest::newRow("allowance 0") << "monthlyLimitBytes"
                                     << "0"
                                     << "GB" << bytes(GiB) << "1";
        QTest::newRow("allowance empty") << "monthlyLimitBytes"
                                         << ""
                                         << "GB" << bytes(GiB) << "1";
        QTest::newRow("allowance letters") << "monthlyLimitBytes"
                                           << "abc"
                                           << "GB" << bytes(GiB) << "1";
        QTest::newRow("allowance negative") << "monthlyLimitBytes"
                                            << "-20"
                                            << "GB" << bytes(GiB) << "1";
        QTest::newRow("allowance above 100000") << "monthlyLimitBytes"
                                                << "100001"
                                                << "GB" << bytes(100000 * GiB) << "100000";
        // A number too large to parse has to land on the upper bound, 100000 GB. Treating a failed
        // conversion as 0 would turn a huge entry into the smallest allowance.
        QTest::newRow("allowance too long for 64 bits") << "monthlyLimitBytes"
                                                        << "123456789012345678901234567890"
                                                        << "GB" << bytes(100000 * GiB) << "100000";
        QTest::newRow("allowance in GB") << "monthlyLimitBytes"
                                         << "250"
                                         << "GB" << bytes(250 * GiB) << "250";
        // The clamp applies to the typed number and the unit is multiplied in afterwards, so 500
        // MB stays 500 MB although it is less than one GB.
        QTest::newRow("allowance in MB") << "monthlyLimitBytes"
                                         << "500"
                                         << "MB" << bytes(500 * MiB) << "500";
        QTest::newRow("allowance with blanks") << "monthlyLimitBytes"
                                               << " 42 "
                                               << "GB" << bytes(42 * GiB) << "42";
        QTest::newRow("reset day 31") << "renewalDay"
                                      << "31"
                                      << "GB" << QVariant(28) << "28";
        QTest::newRow("reset day 0") << "renewalDay"
                                     << "0"
                                     << "GB" << QVariant(1) << "1";
        QTest::newRow("reset day 12") << "renewalDay"
                                      << "12"
                                      << "GB" << QVariant(12) << "12";
        QTest::newRow("refresh 100") << "refreshIntervalMs"
                                     << "100"
                                     << "GB" << QVariant(250) << "250";
        QTest::newRow("refresh 20000") << "refreshIntervalMs"
                                       << "20000"
                                       << "GB" << QVariant(10000) << "10000";
        // The text exceeds the largest int, 2147483647, yet it must end at the upper bound of
        // 10000 and neither wrap round nor fall to 250.
        QTest::newRow("refresh far beyond int range") << "refreshIntervalMs"
                                                      << "99999999999"
                                                      << "GB" << QVariant(10000) << "10000";
        // Text without a number counts as a value below the range and gives the minimum, unlike
        // the overlong number above.
        QTest::newRow("refresh not a number") << "refreshIntervalMs"
                                              << "fast"
                                              << "GB" << QVariant(250) << "250";
        QTest::newRow("max apps 5") << "maxTableRows"
                                    << "5"
                                    << "GB" << QVariant(10) << "10";
        QTest::newRow("max apps 1001") << "maxTableRows"
                                       << "1001"
                                       << "GB" << QVariant(1000) << "1000";
        QTest::newRow("limit 0") << "defaultLimitKbps"
                                 << "0"
                                 << "GB" << QVariant(1) << "1";
        QTest::newRow("limit 100001") << "defaultLimitKbps"
                                      << "100001"
                                      << "GB" << QVariant(100000) << "100000";
        // A title that is empty after trimming falls back to the program's name. The box keeps
        // what was typed: applying rewrites the number fields but not the title field.
        QTest::newRow("title of spaces") << "windowTitleText"
                                         << "   "
                                         << "GB" << QVariant("Kelvo Network Monitor") << "   ";
        QTest::newRow("title trimmed") << "windowTitleText"
                                       << "  Home net  "
                                       << "GB" << QVariant("Home net") << "  Home net  ";
    }
    void fieldToSetting() {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, unit);
        QFETCH(QVariant, expected);
        QFETCH(QString, shownAfter);
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        QLineEdit *field = fieldFor(w, key);
        QVERIFY(field);
        QVERIFY(w.unitCombo);
        // setText() takes any string, so letters, signs and overlong numbers reach the code behind
        // the button.
        field->setText(typed);
        w.unitCombo->setCurrentText(unit);
        pressApply();

        QCOMPARE(settingOf(w, key), expected);
        QCOMPARE(field->text(), shownAfter);
        // Compared as text, because a settings file does not keep the exact number type and a
        // variant comparison could fail on the type alone.
        QCOMPARE(kelvoStore().value(key).toString(), expected.toString());
        QCOMPARE(w.packageUnit, unit);
    }

    // The critical level is clamped against the warning level just taken.
    void alertLevels_data() {
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("critical");
        QTest::addColumn<int>("expectedWarning");
        QTest::addColumn<int>("expectedCritical");
        // The warning level stops at 99 so that the critical level always has room above it: 100
        // becomes 99, and the critical 50 is then raised to 99 + 1 = 100.
        QTest::newRow("warning 100") << "100"
                                     << "50" << 99 << 100;
        QTest::newRow("critical below warning") << "90"
                                                << "80" << 90 << 91;
        QTest::newRow("critical equal to warning") << "60"
                                                   << "60" << 60 << 61;
        // The lower bounds follow the same rule: the warning level rises to 1 and the critical
        // level to 1 + 1 = 2, so the two are never equal.
        QTest::newRow("both zero") << "0"
                                   << "0" << 1 << 2;
        QTest::newRow("both letters") << "x"
                                      << "y" << 1 << 2;
        // The upper bound of the critical level is a fixed 100, whatever the warning level is.
        QTest::newRow("critical above 100") << "70"
                                            << "150" << 70 << 100;
        QTest::newRow("in order") << "70"
                                  << "90" << 70 << 90;
    }
    void alertLevels() {
        QFETCH(QString, warning);
        QFETCH(QString, critical);
        QFETCH(int, expectedWarning);
        QFETCH(int, expectedCritical);
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        QVERIFY(w.warningPercentEdit && w.criticalPercentEdit);
        // Both boxes are filled before the single apply, because the result for the critical level
        // depends on the warning level taken in the same pass.
        w.warningPercentEdit->setText(warning);
        w.criticalPercentEdit->setText(critical);
        pressApply();
        QCOMPARE(w.notify80, expectedWarning);
        QCOMPARE(w.notify95, expectedCritical);
        QCOMPARE(w.warningPercentEdit->text(), QString::number(expectedWarning));
        QCOMPARE(w.criticalPercentEdit->text(), QString::number(expectedCritical));
        QCOMPARE(kelvoStore().value("notify95").toInt(), expectedCritical);
    }

    void megabyteAllowanceShownAgainLater() {
        {
            // The reference lives in this inner block, so it cannot be used after the window
            // behind it is destroyed.
            SonderiWindow &w = open();
            QVERIFY(hasForm(w));
            w.allowanceEdit->setText(QStringLiteral("500"));
            w.unitCombo->setCurrentText(QStringLiteral("MB"));
            pressApply();
            // Destroys the first window before open() builds the second, so the values checked
            // below can only have come through the store.
            window.reset();
        }
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        // The unit has to be restored along with the bytes: 524288000 bytes shown in GB would
        // round down to 0, not 500.
        QCOMPARE(w.monthlyLimitBytes, 500 * MiB);
        QCOMPARE(w.unitCombo->currentText(), QStringLiteral("MB"));
        QCOMPARE(w.allowanceEdit->text(), QStringLiteral("500"));
    }

    // Check boxes and combos are taken as they stand when applying.
    void checksAndCombos() {
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        // Each box is set to a definite state, not toggled, so the expected values do not depend
        // on the defaults.
        w.launchMinimizedCheck->setChecked(true);
        w.closeToTrayCheck->setChecked(false);
        w.enableAlertsCheck->setChecked(false);
        w.showSystemRowCheck->setChecked(false);
        w.rememberRulesCheck->setChecked(false);
        w.accentCombo->setCurrentText(QStringLiteral("Violet"));
        pressApply();
        QCOMPARE(w.startMinimized, true);
        QCOMPARE(w.closeToTray, false);
        QCOMPARE(w.notificationsEnabled, false);
        QCOMPARE(w.showSystemRow, false);
        QCOMPARE(w.rememberRules, false);
        QCOMPARE(w.accentColor, QStringLiteral("Violet"));
        QCOMPARE(kelvoStore().value("closeToTray").toBool(), false);
        QCOMPARE(kelvoStore().value("accentColor").toString(), QStringLiteral("Violet"));
    }

    void startPaused_data() {
        // The expected result is `pausedBefore || startPausedChecked`: applying may pause a
        // running monitor but never resumes a paused one.
        QTest::addColumn<bool>("startPausedChecked");
        QTest::addColumn<bool>("pausedBefore");
        QTest::addColumn<bool>("pausedAfter");
        QTest::newRow("checked pauses at once") << true << false << true;
        QTest::newRow("checked while paused") << true << true << true;
        QTest::newRow("unchecked does not resume") << false << true << true;
        QTest::newRow("unchecked while running") << false << false << false;
    }
    void startPaused() {
        QFETCH(bool, startPausedChecked);
        QFETCH(bool, pausedBefore);
        QFETCH(bool, pausedAfter);
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        if (pausedBefore)
            w.setPaused();
        w.startPausedCheck->setChecked(startPausedChecked);
        pressApply();
        QCOMPARE(w.pauseOnLaunch, startPausedChecked);
        QCOMPARE(w.paused, pausedAfter);
        QVERIFY(w.pauseButton);
        // The button names the action it offers next, so it reads "Resume" while paused.
        QCOMPARE(w.pauseButton->text(),
                 pausedAfter ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    }

    void compactRows_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("rowHeight");
        QTest::newRow("compact") << true << 22;
        QTest::newRow("normal") << false << 30;
    }
    void compactRows() {
        QFETCH(bool, compact);
        QFETCH(int, rowHeight);
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        w.compactRowsCheck->setChecked(compact);
        pressApply();
        QCOMPARE(w.compactMode, compact);
        QVERIFY(w.appTable);
        // The default size is what rows added later will get; the check of row 0 below shows that
        // rows already in the table changed as well.
        QCOMPARE(w.appTable->verticalHeader()->defaultSectionSize(), rowHeight);
        // An empty table would report a height of 0 for row 0, so a row has to exist before its
        // height says anything.
        QVERIFY(w.appTable->rowCount() > 0);
        QCOMPARE(w.appTable->rowHeight(0), rowHeight);
    }

    // Applying pushes the settings into the rest of the window at once.
    void settingsReachTheWindow() {
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        w.titleEdit->setText(QStringLiteral("  Office link "));
        w.refreshEdit->setText(QStringLiteral("2500"));
        w.showMiniCheck->setChecked(true);
        w.showSystemRowCheck->setChecked(false);
        w.maxAppsEdit->setText(QStringLiteral("10"));
        // Fifteen records exceed the cap of 10 typed above, which makes the cut visible. No event
        // loop runs between here and the apply, so a refresh tick cannot replace them.
        for (int i = 0; i < 15; ++i)
            w.apps.append({QStringLiteral("app%1").arg(i), QString(), quint32(100 + i), 1, 0});
        // 3072 / 1024 gives the 3.0 KB/s expected below. The figure is shown as it stands, not
        // divided by the new interval of 2.5 seconds.
        w.lastDownloadBytes = 3 * 1024;
        pressApply();

        QCOMPARE(w.windowTitle(), QStringLiteral("Office link"));
        QVERIFY(w.titleLabel);
        QCOMPARE(w.titleLabel->text(), QStringLiteral("Office link"));
        // Both are checked because the new interval must take effect on a timer that goes on
        // running.
        QCOMPARE(w.refreshTimer->interval(), 2500);
        QVERIFY(w.refreshTimer->isActive());
        QVERIFY(w.miniMonitor);
        // The main window is never shown in this test, so the mini monitor has to become visible
        // on its own.
        QVERIFY(w.miniMonitor->isVisible());
        QVERIFY(w.miniMonitor->dlLabel);
        QCOMPARE(w.miniMonitor->dlLabel->text(), QStringLiteral("DL 3.0 KB/s"));
        QVERIFY(w.trayMiniAction);
        QVERIFY(w.trayMiniAction->isChecked());
        // The dashboard was rebuilt with the new row cap and without the
        // whole-machine row.
        QCOMPARE(w.appTable->rowCount(), 10);
        QVERIFY(w.appTable->item(0, 0));
        QCOMPARE(w.appTable->item(0, 0)->text().trimmed(), QStringLiteral("app0"));
        QVERIFY(w.planSummaryLabel->text().contains(QStringLiteral("alert levels 80% and 95%")));

        // The second apply checks the way back: hiding the mini monitor must also clear the check
        // mark of its tray entry.
        w.showMiniCheck->setChecked(false);
        pressApply();
        QVERIFY(!w.miniMonitor->isVisible());
        QVERIFY(!w.trayMiniAction->isChecked());
    }

    // The profile is only the name here: applying the form writes no preset.
    void applyTakesProfileNameOnly() {
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        w.refreshEdit->setText(QStringLiteral("3000"));
        {
            // Select "Gaming" without letting its handler apply the preset,
            // as if the form had been left on it.
            const QSignalBlocker block(w.settingsProfileCombo);
            w.settingsProfileCombo->setCurrentText(QStringLiteral("Gaming"));
        }
        pressApply();
        QCOMPARE(w.currentProfile, QStringLiteral("Gaming"));
        QCOMPARE(w.refreshIntervalMs, 3000);
        // Nothing was stored or typed for the limit, so 5 is the default and has to stay, just as
        // the typed 3000 does.
        QCOMPARE(w.defaultLimitKbps, 5);
    }

    // Changing the renewal day re-keys the current period, so the usage
    // counted so far survives the next tick, the machine's and each
    // application's alike; an unchanged day leaves the key alone, so a real
    // change of period still zeroes the counters.
    void renewalDayKeepsMonthUsage_data() {
        // A period is named after the month in which it began. With today fixed at 10 May 2024,
        // renewal day 1 gives "2024-05", because the period began on 1 May, while day 15 gives
        // "2024-04", because the latest renewal was on 15 April.
        QTest::addColumn<int>("dayBefore");
        QTest::addColumn<QString>("keyBefore");
        QTest::addColumn<QString>("typedDay");
        QTest::addColumn<QString>("keyAfter");
        QTest::addColumn<quint64>("monthBytesAfterTick");
        QTest::newRow("day moved past today") << 1 << "2024-05"
                                              << "15"
                                              << "2024-04" << 5000ULL;
        QTest::newRow("day moved before today") << 20 << "2024-04"
                                                << "5"
                                                << "2024-05" << 5000ULL;
        // The stored key is a month behind what day 1 gives today. Applying the same day must not
        // repair it, so that the next tick still sees the change of period and sets 5000 to 0.
        QTest::newRow("same day, stale period") << 1 << "2024-04"
                                                << "1"
                                                << "2024-04" << 0ULL;
        // Day 10 is today itself, and the renewal day belongs to the new period, so the key stays
        // "2024-05".
        QTest::newRow("same period either way") << 1 << "2024-05"
                                                << "10"
                                                << "2024-05" << 5000ULL;
    }
    void renewalDayKeepsMonthUsage() {
        QFETCH(int, dayBefore);
        QFETCH(QString, keyBefore);
        QFETCH(QString, typedDay);
        QFETCH(QString, keyAfter);
        QFETCH(quint64, monthBytesAfterTick);
        // All four keys have to be stored before open(), so that the window starts in the middle
        // of a period with 5000 bytes counted.
        kelvoStore().setValue("renewalDay", dayBefore);
        kelvoStore().setValue("dayKey", QStringLiteral("2024-05-10"));
        kelvoStore().setValue("monthKey", keyBefore);
        kelvoStore().setValue("monthBytes", QVariant::fromValue<quint64>(5000));
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        // Replaced only after the window is built; from here on its date is fixed, and the
        // expected keys do not depend on the day the test runs.
        w.currentDate = [] { return QDate(2024, 5, 10); };
        w.paused = false;
        // The application's 3000 + 2000 bytes equal the machine's 5000, so one expected column
        // serves both totals after the tick.
        w.appTraffic.startTotals(QStringLiteral("2024-05-10"), keyBefore, {},
                                 {{QStringLiteral("firefox"), {3000, 2000}}});
        w.resetDayEdit->setText(typedDay);
        pressApply();
        QCOMPARE(w.monthKey, keyAfter);
        QCOMPARE(kelvoStore().value("monthKey").toString(), keyAfter);
        // Applying alone never zeroes the counter, not even in the stale row; only the tick below
        // may do that.
        QCOMPARE(w.monthBytes, 5000ULL);
        // Called directly instead of waiting for the timer, so exactly one tick happens between
        // the two checks.
        w.tick();
        QCOMPARE(w.monthBytes, monthBytesAfterTick);
        QCOMPARE(w.appTraffic.totalsOf(QStringLiteral("firefox")).period.total(),
                 monthBytesAfterTick);
    }

    void buttonsReachTheirOperations() {
        SonderiWindow &w = open();
        QVERIFY(hasForm(w));
        // Set to non-zero values first, so that the zeros checked below can only come from the
        // button.
        w.todayBytes = 700;
        w.monthBytes = 900;
        buttonWithText(&w, QStringLiteral("Reset usage counters"))->click();
        QCOMPARE(w.todayBytes, 0ULL);
        QCOMPARE(w.monthBytes, 0ULL);
        QCOMPARE(kelvoStore().value("monthBytes").toULongLong(), 0ULL);

        // operator[] inserts the rule and returns a reference into the map. It is not used after
        // the click, since clearing may change or drop the entry.
        AppRule &rule = w.rules[QStringLiteral("game.exe")];
        rule.blocked = true;
        rule.dlLimit = true;
        buttonWithText(&w, QStringLiteral("Clear rule indicators"))->click();
        // value() returns a copy, or a default rule when the entry is gone, so the test accepts
        // both resetting the flags and removing the rule.
        const AppRule after = w.rules.value(QStringLiteral("game.exe"));
        QVERIFY(!after.blocked);
        QVERIFY(!after.dlLimit);
    }
};

// Widgets need a full application object, which this main() creates before it runs the slots. The
// moc include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ControlCenterTest)
#include "test_control_center.moc"
