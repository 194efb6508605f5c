/*
 * Drives a real SonderiWindow through its tray icon and reads the result back from the window's
 * own members and from the settings store. The helpers find menu entries by their visible text, so
 * the tests trigger the same actions a user would choose. Most cases build the window through
 * shownWindow(), which fixes the answer about a system tray before the window is shown. Stored
 * settings are written before the window is built, and each test makes a window of its own. The
 * closing tests also run the event loop, because whether the program ends is part of what they
 * check.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"
#include "ui/mini_speed_widget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The entries of a menu as their texts; a separator reads "-", a submenu
// "<title>>".
QStringList entryTexts(const QMenu *menu) {
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            texts << QStringLiteral("-");
        else if (action->menu())
            texts << action->text() + QLatin1Char('>');
        else
            texts << action->text();
    }
    return texts;
}

// Returns the first entry whose text matches exactly, so a mnemonic ampersand or a changed label
// makes the lookup fail. A null menu gives null, which trayEntry() needs when a path goes on below
// an entry without a submenu.
QAction *actionIn(const QMenu *menu, const QString &text) {
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// A tray entry by its path, "Exit" or "Profile/Gaming".
QAction *trayEntry(const SonderiWindow &w, const QString &path) {
    if (!w.trayIcon)
        return nullptr;
    const QStringList parts = path.split(QLatin1Char('/'));
    const QMenu *menu = w.trayIcon->contextMenu();
    QAction *action = nullptr;
    // Each part is looked up in the menu found by the part before. For "Profile/Gaming" the first
    // round finds "Profile" and moves to its submenu, and the second finds "Gaming" there. For
    // "Exit" the loop ends after one round, with the null submenu unused.
    for (const QString &part : parts) {
        action = actionIn(menu, part);
        if (!action)
            return nullptr;
        menu = action->menu();
    }
    return action;
}

// An entry of the dashboard's menu bar, such as "Exit" in "File".
QAction *dashboardEntry(const SonderiWindow &w, const QString &menuTitle, const QString &text) {
    // findChildren() searches all descendants, and a menu with the right title but without the
    // entry does not end the search.
    for (const QMenu *menu : w.findChildren<QMenu *>())
        if (menu->title() == menuTitle)
            if (QAction *action = actionIn(menu, text))
                return action;
    return nullptr;
}

// Compared character by character with the pause button's style sheet in pausingTwice(), so a
// change to the paused style has to be made here as well.
const QString pausedLook =
    QStringLiteral("background:#3b1218; color:#fecdd3; border:1px solid #7f1d1d;");

} // namespace

// Test functions come in pairs: the one ending in _data fills the rows, and its partner runs once
// per row and fetches the columns by name. A renamed column must therefore be changed in both.
class TrayTest : public FreshEnvironmentTest {
    Q_OBJECT

    // A window as main() makes it, shown, with its timer stopped so that no
    // tick saves the store behind the test's back.
    // The desktop has a tray unless `tray` says otherwise.
    std::unique_ptr<SonderiWindow> shownWindow(bool tray = true) {
        auto w = std::make_unique<SonderiWindow>(fake->source());
        w->refreshTimer->stop();
        // Replaced before show(), so that whatever the window does from then on gets the test's
        // answer and not that of the desktop running the test. The flag is captured by value
        // because the function object outlives this call.
        w->trayAvailable = [tray] { return tray; };
        w->show();
        return w;
    }

private slots:

    void menuHasItsEntriesInOrder_data() {
        QTest::addColumn<bool>("miniStored");
        QTest::newRow("mini monitor off") << false;
        QTest::newRow("mini monitor on") << true;
    }
    void menuHasItsEntriesInOrder() {
        QFETCH(bool, miniStored);
        // The store must hold the value before the constructor runs, as the tick is checked
        // straight after construction.
        kelvoStore().setValue("miniWidgetEnabled", miniStored);
        // Built directly and never shown: the tray icon has to be there and visible without the
        // main window being on screen.
        SonderiWindow w(fake->source());
        QVERIFY(w.trayIcon);
        QVERIFY(w.trayIcon->isVisible());
        QVERIFY(w.trayIcon->toolTip().isEmpty());
        QVERIFY(w.trayIcon->contextMenu());
        QCOMPARE(entryTexts(w.trayIcon->contextMenu()),
                 QStringList({"Open Kelvo", "Open Rules Manager", "-", "Pause monitoring",
                              "Show Mini monitor", "Profile>", "-", "Exit"}));
        QAction *profile = trayEntry(w, QStringLiteral("Profile"));
        QCOMPARE(entryTexts(profile->menu()),
                 QStringList({"Balanced", "Gaming", "Work", "Download", "Strict"}));
        // The profile entries are plain commands, so the submenu carries no tick for the current
        // profile.
        for (QAction *action : profile->menu()->actions())
            QVERIFY(!action->isCheckable());
        // The members must be the very actions in the menu. pausingTwice() relies on this, since
        // it holds the pause entry by pointer while its text changes.
        QCOMPARE(w.trayPauseAction, trayEntry(w, QStringLiteral("Pause monitoring")));
        QCOMPARE(w.trayMiniAction, trayEntry(w, QStringLiteral("Show Mini monitor")));
        QVERIFY(w.trayMiniAction->isCheckable());
        QCOMPARE(w.trayMiniAction->isChecked(), miniStored);
    }

    // What each tray entry does, seen on the window afterwards.
    void entriesReachTheirOperations_data() {
        QTest::addColumn<QString>("entry");
        // Names a reader in the map of the partner function. The expected value is a QVariant so
        // that one column can hold flags, numbers and texts.
        QTest::addColumn<QString>("observed");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("open shows the hidden window") << "Open Kelvo"
                                                      << "visible" << QVariant(true);
        QTest::newRow("rules manager shows the window") << "Open Rules Manager"
                                                        << "visible" << QVariant(true);
        QTest::newRow("rules manager turns to its page") << "Open Rules Manager"
                                                         << "page" << QVariant(1);
        QTest::newRow("rules manager checks its nav button") << "Open Rules Manager"
                                                             << "nav" << QVariant("rules");
        // The part up to ">" is not a menu path but an instruction to the test, which removes it
        // before looking up the entry.
        QTest::newRow("rules manager from the History page") << "History>Open Rules Manager"
                                                             << "nav" << QVariant("rules");
        QTest::newRow("pause") << "Pause monitoring"
                               << "paused" << QVariant(true);
        QTest::newRow("mini monitor") << "Show Mini monitor"
                                      << "mini" << QVariant(true);
        QTest::newRow("profile") << "Profile/Gaming"
                                 << "refresh" << QVariant(500);
        // The initial limit of 5 KB/s is not the preset's: choosing the
        // current profile from the tray applies it again.
        QTest::newRow("current profile applied again") << "Profile/Balanced"
                                                       << "limit" << QVariant(5000);
        QTest::newRow("exit") << "Exit"
                              << "quit requested" << QVariant(true);
    }
    void entriesReachTheirOperations() {
        QFETCH(QString, entry);
        QFETCH(QString, observed);
        QFETCH(QVariant, expected);
        auto w = shownWindow();
        // "History>entry": the entry chosen while the History page is on show.
        if (entry.startsWith(QLatin1String("History>"))) {
            w->showHistoryPage();
            // "History>" has eight characters, so "History>Open Rules Manager" becomes "Open Rules
            // Manager".
            entry = entry.mid(8);
        }
        // Hidden first, so that a window visible afterwards can only have been brought back by the
        // entry.
        w->hide();
        // Both profile rows depend on this start: "Gaming" has to be a real change, and "Balanced"
        // has to be the profile already in use.
        QCOMPARE(w->currentProfile, QStringLiteral("Balanced"));
        QAction *action = trayEntry(*w, entry);
        QVERIFY2(action, qPrintable(entry));
        action->trigger();

        // The readers capture by reference and only the chosen one is called, after the trigger,
        // so it sees the new state. A row with a name not listed here gets an empty function, and
        // calling that throws.
        const QMap<QString, std::function<QVariant()>> read{
            {"visible", [&] { return QVariant(w->isVisible()); }},
            {"page", [&] { return QVariant(w->pageStack ? w->pageStack->currentIndex() : -1); }},
            {"nav",
             [&] {
                 if (!w->navDashboardButton || !w->navRulesButton || !w->navSettingsButton ||
                     !w->navHistoryButton)
                     return QVariant("missing");
                 // Checking the rules button alone would miss a second button left checked, such
                 // as History in the row that starts on that page.
                 const bool onlyRules =
                     !w->navDashboardButton->isChecked() && w->navRulesButton->isChecked() &&
                     !w->navSettingsButton->isChecked() && !w->navHistoryButton->isChecked();
                 return QVariant(onlyRules ? "rules" : "other");
             }},
            {"paused", [&] { return QVariant(w->paused); }},
            {"mini", [&] { return QVariant(w->miniWidgetEnabled); }},
            {"refresh", [&] { return QVariant(w->refreshIntervalMs); }},
            {"limit", [&] { return QVariant(w->defaultLimitKbps); }},
            {"quit requested", [&] { return QVariant(w->quitRequested); }},
        };
        QCOMPARE(read.value(observed)(), expected);
    }

    // The ways back from the tray also bring back a minimised window, and a
    // maximised one keeps its size.
    void bringingBackAMinimisedWindow_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("open") << "Open Kelvo" << false;
        QTest::newRow("open, maximised before") << "Open Kelvo" << true;
        QTest::newRow("rules manager") << "Open Rules Manager" << false;
    }
    void bringingBackAMinimisedWindow() {
        QFETCH(QString, entry);
        QFETCH(bool, maximised);
        auto w = shownWindow();
        // Minimising adds to the maximised state instead of replacing it. Bringing the window back
        // must therefore clear only the minimised part; a plain showNormal() would lose the
        // maximised state and fail the last comparison.
        if (maximised)
            w->showMaximized();
        w->showMinimized();
        QVERIFY(w->isMinimized());
        trayEntry(*w, entry)->trigger();
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMinimized());
        QCOMPARE(w->isMaximized(), maximised);
    }

    void activationShowsOnlyOnClicks_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("shown");
        QTest::newRow("single click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
        QTest::newRow("context menu") << QSystemTrayIcon::Context << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
    }
    void activationShowsOnlyOnClicks() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, shown);
        auto w = shownWindow();
        w->hide();
        // Emitting the icon's signal by hand stands in for the desktop's click, so each reason can
        // be tested without a real tray.
        emit w->trayIcon->activated(reason);
        QCOMPARE(w->isVisible(), shown);
    }

    // Each case runs the real event loop, as main() does, and tells whether
    // it ended, whether the window is still on screen and whether the store
    // was written.
    void closingAndExiting_data() {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("closeToTray");
        QTest::addColumn<bool>("hiddenFirst");
        QTest::addColumn<bool>("miniShown");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("loopEnds");
        QTest::addColumn<bool>("saved");
        QTest::newRow("close to tray on: close only hides")
            << true << true << false << false << "close" << false << false;
        QTest::newRow("close to tray off: close ends and saves")
            << true << false << false << false << "close" << true << true;
        QTest::newRow("close to tray off, mini monitor shown")
            << true << false << false << true << "close" << true << true;
        QTest::newRow("tray Exit while hidden")
            << true << true << true << false << "tray" << true << true;
        QTest::newRow("File Exit while hidden")
            << true << true << true << false << "file" << true << true;
        QTest::newRow("tray Exit while hidden, mini monitor shown")
            << true << true << true << true << "tray" << true << true;
        QTest::newRow("tray Exit while shown")
            << true << true << false << false << "tray" << true << true;
        // Hidden with no tray icon, the window could not be brought back.
        QTest::newRow("no tray: close ends and saves although close to tray is on")
            << false << true << false << false << "close" << true << true;
    }

    // A zero timer performs the close or exit inside the running loop, and a guard timer ends the
    // loop if nothing else does. Which of the two ended it tells whether the program would have
    // gone on running.
    void closingAndExiting() {
        QFETCH(bool, tray);
        QFETCH(bool, closeToTray);
        QFETCH(bool, hiddenFirst);
        QFETCH(bool, miniShown);
        QFETCH(QString, how);
        QFETCH(bool, loopEnds);
        QFETCH(bool, saved);
        kelvoStore().setValue("closeToTray", closeToTray);
        kelvoStore().setValue("miniWidgetEnabled", miniShown);
        auto w = shownWindow(tray);
        QCOMPARE(w->miniMonitor->isVisible(), miniShown);
        if (hiddenFirst) {
            // close() returns false when the window refuses the close event, as it does when it
            // hides to the tray. This needs both a tray and closeToTray, which every row with
            // hiddenFirst sets.
            QVERIFY(!w->close());
            QVERIFY(w->isHidden());
        }
        // A value only a save puts into the store.
        w->monthBytes = 4242;
        QAction *exitEntry = how == "tray"   ? trayEntry(*w, QStringLiteral("Exit"))
                             : how == "file" ? dashboardEntry(*w, "File", "Exit")
                                             : nullptr;
        // Without this check a missing menu entry would fall through to w->close() below, and the
        // row would pass or fail for the wrong way of leaving.
        QVERIFY2(how == "close" || exitEntry, qPrintable(how));

        bool stillRunning = false;
        bool savedWhileRunning = false;
        // Runs only once exec() has started, since a quit requested before that would have no
        // effect on the loop.
        QTimer::singleShot(0, w.get(), [&] {
            if (exitEntry)
                exitEntry->trigger();
            else
                w->close();
        });
        QTimer guard;
        guard.setSingleShot(true);
        // The end of the event loop saves too (as the program's end), so
        // what a program still running has saved is read before the guard
        // ends the loop.
        connect(&guard, &QTimer::timeout, this, [&] {
            stillRunning = true;
            savedWhileRunning = kelvoStore().value("monthBytes").toULongLong() == 4242;
            QCoreApplication::quit();
        });
        // Where the loop should end by itself, 5000 ms is only an upper limit for a failing run.
        // Where it should go on, the full 300 ms are waited out to show that nothing ends it.
        guard.start(loopEnds ? 5000 : 300);
        QApplication::exec();

        QCOMPARE(!stillRunning, loopEnds);
        QVERIFY(!w->isVisible());
        // With the loop ended by the guard, the value read at that moment counts; otherwise the
        // store is read now. For the row that only hides, 4242 must not have been found while
        // running.
        QCOMPARE(stillRunning ? savedWhileRunning
                              : kelvoStore().value("monthBytes").toULongLong() == 4242,
                 saved);
        if (!loopEnds) {
            // Hiding to the tray must not count as a request to quit.
            QVERIFY(!w->quitRequested);
            // The window object carries on in the tray and can come back.
            w->showMainWindow();
            QVERIFY(w->isVisible());
        }
    }

    // Launch minimized goes to the tray, or to the taskbar where there is no
    // tray; the Control Center says why, when there is none.
    void launchMinimized_data() {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }
    void launchMinimized() {
        QFETCH(bool, tray);
        kelvoStore().setValue("startMinimized", true);
        auto w = shownWindow(tray);
        // Polls while events run, because the window may hide or minimise only after show() has
        // returned.
        QTRY_VERIFY(tray ? w->isHidden() : w->isMinimized());
        // Without a tray, being minimised is not enough: a window that is also hidden would have
        // no taskbar entry to return from.
        QVERIFY(tray || !w->isHidden());
        // A label counts as visible only when all its parents are, so the window and its settings
        // page must be on show before the note is checked.
        w->showMainWindow();
        w->showSettingsPage();
        QCOMPARE(w->noTrayNoteLabel->isVisible(), !tray);
        // The text is checked in both rows, so it has to be set even while the label is hidden.
        QVERIFY(w->noTrayNoteLabel->text().contains(QLatin1String("no system tray")));
    }

    void pausingTwice_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("pause button") << "button";
        QTest::newRow("tray entry") << "tray";
        QTest::newRow("File menu") << "file";
    }
    void pausingTwice() {
        QFETCH(QString, source);
        auto w = shownWindow();
        QVERIFY(w->pauseButton);
        QVERIFY(w->statusLabel);
        // Looked up before the first press and kept by pointer, so the later text check is about
        // this same action.
        QAction *fileEntry = dashboardEntry(*w, "File", "Pause monitoring");
        QVERIFY(fileEntry);
        std::function<void()> press;
        if (source == "button") {
            press = [&] { w->pauseButton->click(); };
        } else {
            QAction *entry = source == "tray" ? w->trayPauseAction : fileEntry;
            // Captured by value, since the local pointer is gone when this block ends and press is
            // called after it.
            press = [entry] { entry->trigger(); };
        }

        press();
        QVERIFY(w->paused);
        QCOMPARE(w->pauseButton->text(), QStringLiteral("Resume"));
        QCOMPARE(w->pauseButton->styleSheet(), pausedLook);
        QCOMPARE(w->trayPauseAction->text(), QStringLiteral("Resume monitoring"));
        QCOMPARE(w->statusLabel->text(), QStringLiteral("Monitoring paused"));
        // Only the tray entry follows the state; the File menu keeps its text.
        QCOMPARE(fileEntry->text(), QStringLiteral("Pause monitoring"));

        // The same control pressed again must undo the first press, even though the button and the
        // tray entry now carry other texts.
        press();
        QVERIFY(!w->paused);
        QCOMPARE(w->pauseButton->text(), QStringLiteral("Pause"));
        // Resuming removes the button's own style sheet altogether, so nothing of the paused
        // colours stays behind.
        QVERIFY(w->pauseButton->styleSheet().isEmpty());
        QCOMPARE(w->trayPauseAction->text(), QStringLiteral("Pause monitoring"));
        QCOMPARE(w->statusLabel->text(), QStringLiteral("Monitoring resumed"));
    }
};

// Creates the application object before the tests run, which the widgets need. The include after
// it brings in the moc code for the Q_OBJECT class, as that class is declared in a source file and
// not in a header.
QTEST_MAIN(TrayTest)
#include "test_tray.moc"
