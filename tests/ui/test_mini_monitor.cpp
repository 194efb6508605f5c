/*
 * Checks the small floating rate card, first alone and then as part of the main window. The tests
 * on the bare widget cover its window flags, layout, painting, rate texts and dragging. The others
 * build a main window over the fake source and check that the stored setting, the menu and tray
 * entries, the Control Center box and the card's visibility agree. Settings that should act at
 * start are written to the store before the window is built. Where a tick could disturb the
 * result, the refresh timer is stopped first.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"
#include "ui/mini_speed_widget.h"
#include "ui/rate_graph.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Delivers the event synchronously, so it can live on the stack. The local position is worked out
// from the global one at the time of the call, and so follows a card that has moved in between.
// "button" is the one that caused the event and "held" the ones down after it: a release passes
// NoButton as held, a move passes NoButton as button.
void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               const QPointF &global) {
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Searches the menus at any depth below the widget and compares title and text exactly. Returns
// null when nothing matches, so callers verify the result before using it.
QAction *menuEntry(const QWidget &w, const QString &menuTitle, const QString &text) {
    for (const QMenu *menu : w.findChildren<QMenu *>())
        if (menu->title() == menuTitle)
            for (QAction *action : menu->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

// Returns the first button with exactly this text, at any depth, or null if there is none.
QPushButton *buttonWithText(const QWidget &w, const QString &text) {
    for (QPushButton *button : w.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class MiniMonitorTest : public FreshEnvironmentTest {
    Q_OBJECT

private slots:

    void isAFramelessToolCard() {
        MiniSpeedWidget mini;
        QVERIFY(!mini.parent());
        // A card of its own: no title bar, above other windows, no taskbar entry.
        const Qt::WindowFlags flags = mini.windowFlags();
        // The window type is a value of several bits, not a single flag, so it is masked out and
        // compared as a whole.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(mini.testAttribute(Qt::WA_TranslucentBackground));
        // Qt leaves windows without this attribute out when it decides whether the last window has
        // closed, so a card still on screen does not keep the program running.
        QVERIFY(!mini.testAttribute(Qt::WA_QuitOnClose));
        // One size, which the user cannot change.
        QCOMPARE(mini.minimumSize(), mini.size());
        // Equal minimum and maximum sizes are what fixes the size. The card has no layout of its
        // own, so the shell's geometry must match the card's rectangle by itself, as checked
        // below.
        QCOMPARE(mini.maximumSize(), mini.size());
        QVERIFY(!mini.layout());

        auto *shell = mini.findChild<QFrame *>(QStringLiteral("miniShell"));
        QVERIFY(shell);
        QCOMPARE(shell->parentWidget(), &mini);
        QCOMPARE(shell->geometry(), mini.rect());
        auto *title = mini.findChild<QLabel *>(QStringLiteral("miniTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Kelvo Mini"));
        QCOMPARE(mini.dlLabel->text(), QStringLiteral("DL 0 B/s"));
        QCOMPARE(mini.ulLabel->text(), QStringLiteral("UL 0 B/s"));
        QCOMPARE(mini.dlLabel->objectName(), QStringLiteral("miniRate"));
        QCOMPARE(mini.ulLabel->objectName(), QStringLiteral("miniRate"));
        // Header order: icon, title, then the rates below.
        shell->layout()->activate();
        // The positions mean something only after the layout has been activated, because the card
        // is never shown in this test.
        QVERIFY(title->geometry().top() < mini.dlLabel->geometry().top());
        QVERIFY(mini.dlLabel->geometry().top() < mini.ulLabel->geometry().top());
        // The icon label has no object name, so it is found as the unnamed one in the shell. If
        // several were unnamed, the last would be taken; a new label in the shell therefore needs
        // a name.
        QLabel *icon = nullptr;
        for (QLabel *label : shell->findChildren<QLabel *>())
            if (label->objectName().isEmpty())
                icon = label;
        QVERIFY(icon);
        QVERIFY(!icon->pixmap().isNull());
        QVERIFY(icon->geometry().right() < title->geometry().left());
        // Everything can be read on the card: inside it and wide enough for its
        // text, also for a large rate.
        mini.setSpeeds(1023ULL << 30, 1023ULL << 30);
        // The new texts change the size hints, and on a hidden card the layout does not run by
        // itself, so it is activated again before measuring. 1023 << 30 is 1023 GB/s, the last
        // whole number before 1024, which gives a long text.
        shell->layout()->activate();
        for (QLabel *label : {icon, title, mini.dlLabel, mini.ulLabel}) {
            QVERIFY2(shell->rect().contains(label->geometry()), qPrintable(label->text()));
            // Lying inside the shell is not enough: a label squeezed by the layout would be inside
            // and still cut off its text.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }

    // The card's own sheet has to reach its labels: the main window's sheet
    // does not apply to a separate top-level window.
    void ownStyleSheetApplies_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("pixelSize");
        // One row for each object name the sheet styles differently; the two rates share the name
        // miniRate.
        QTest::newRow("title") << "miniTitle" << QColor("#e8eefc") << 12;
        QTest::newRow("rate") << "miniRate" << QColor("#80f8ff") << 15;
    }
    void ownStyleSheetApplies() {
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        QFETCH(int, pixelSize);
        MiniSpeedWidget mini;
        mini.show();
        // Both rate labels are called miniRate, and findChild returns just one of them, which is
        // enough to test the rule for that name.
        auto *target = mini.findChild<QLabel *>(label);
        QVERIFY(target);
        // Qt applies style sheet colours and fonts when a widget is polished. Without this the
        // palette and font could still be the defaults.
        target->ensurePolished();
        QCOMPARE(target->palette().color(QPalette::WindowText), colour);
        QCOMPARE(target->font().pixelSize(), pixelSize);
        QCOMPARE(target->font().weight(), QFont::Bold);
    }

    // Only the rounded shell is painted: the corner outside the radius stays
    // transparent, the inside has the shell's colour.
    void onlyTheShellIsPainted() {
        MiniSpeedWidget mini;
        mini.show();
        const QImage image = mini.grab().toImage();
        // The size is in device pixels, so it equals the card's 220 by 92 only at a scale factor
        // of 1. The fixed pixel positions below depend on that as well.
        QCOMPARE(image.size(), QSize(220, 92));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(219, 91)), 0);
        // The point lies near the left edge at half the height (92 / 2 = 46), away from the
        // rounded corners. QColor built from a pixel value ignores alpha, so this compares the
        // colour only.
        QCOMPARE(QColor(image.pixel(6, 46)), QColor("#0e1324"));
    }

    void setSpeedsShowsRates_data() {
        QTest::addColumn<quint64>("download");
        QTest::addColumn<quint64>("upload");
        QTest::addColumn<QString>("dlText");
        QTest::addColumn<QString>("ulText");
        // The rows sit around the unit limits: 1023 is the last value shown in plain bytes,
        // without a decimal.
        QTest::newRow("idle") << quint64(0) << quint64(0) << "DL 0 B/s"
                              << "UL 0 B/s";
        // 1536 / 1024 = 1.5, so from 1024 on the value is divided and gets one decimal.
        QTest::newRow("bytes and KB") << quint64(1023) << quint64(1536) << "DL 1023 B/s"
                                      << "UL 1.5 KB/s";
        // 1048576 is 1024 * 1024, exactly 1.0 MB. The 3 is made a quint64 before the shift because
        // 3 << 30 does not fit in a 32-bit int.
        QTest::newRow("MB and GB") << quint64(1048576) << (quint64(3) << 30) << "DL 1.0 MB/s"
                                   << "UL 3.0 GB/s";
    }
    void setSpeedsShowsRates() {
        QFETCH(quint64, download);
        QFETCH(quint64, upload);
        QFETCH(QString, dlText);
        QFETCH(QString, ulText);
        MiniSpeedWidget mini;
        mini.setSpeeds(download, upload);
        QCOMPARE(mini.dlLabel->text(), dlText);
        QCOMPARE(mini.ulLabel->text(), ulText);
    }

    // Press at one global position, move to another; the card follows only a
    // left-button drag that is still held. Positions are rounded half away
    // from zero: the press at (300.5, 200.5) counts as (301, 201).
    void dragging_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("releaseFirst");
        QTest::addColumn<QPoint>("expected");
        // The card starts at (100, 100), so the press at (301, 201) holds it at offset (201, 101).
        // The move to (350.4, 260.6) rounds to (350, 261), and taking off the offset gives (149,
        // 160). Cutting the fractions off instead would give (150, 160).
        QTest::newRow("left button drags") << Qt::LeftButton << false << QPoint(149, 160);
        QTest::newRow("right button does nothing") << Qt::RightButton << false << QPoint(100, 100);
        QTest::newRow("middle button does nothing")
            << Qt::MiddleButton << false << QPoint(100, 100);
        // Guards against a drag that goes on after the button is up: the same move arrives, but
        // with no button held.
        QTest::newRow("moving after the release does nothing")
            << Qt::LeftButton << true << QPoint(100, 100);
    }
    void dragging() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, releaseFirst);
        QFETCH(QPoint, expected);
        MiniSpeedWidget mini;
        mini.move(100, 100);
        mini.show();
        // The expected positions all assume this starting point, so a platform that places the
        // card elsewhere fails here and not in the drag itself.
        QCOMPARE(mini.frameGeometry().topLeft(), QPoint(100, 100));

        // The point is 101 pixels below the card's top, beyond its height of 92. It still arrives,
        // because the event is sent straight to the widget without looking up what lies under the
        // pointer.
        sendMouse(&mini, QEvent::MouseButtonPress, button, button, QPointF(300.5, 200.5));
        if (releaseFirst)
            sendMouse(&mini, QEvent::MouseButtonRelease, button, Qt::NoButton,
                      QPointF(300.5, 200.5));
        // A move is not caused by a button, so the drag can be recognised only by the held
        // buttons.
        sendMouse(&mini, QEvent::MouseMove, Qt::NoButton, releaseFirst ? Qt::NoButton : button,
                  QPointF(350.4, 260.6));
        QCOMPARE(mini.pos(), expected);
        sendMouse(&mini, QEvent::MouseButtonRelease, button, Qt::NoButton, QPointF(350.4, 260.6));
        // After the final release no drag may remain, whichever button was used and also after a
        // second release.
        QVERIFY(!mini.dragging);
    }

    void placedBesideTheWindowAtStart_data() {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }
    void placedBesideTheWindowAtStart() {
        QFETCH(bool, enabled);
        // Has to be stored before the window is built, since the card's first visibility comes
        // from it.
        kelvoStore().setValue("miniWidgetEnabled", enabled);
        SonderiWindow w(fake->source());
        // The card exists even when switched off; only its visibility differs. That lets later
        // toggles show and hide the same object.
        QVERIFY(w.miniMonitor);
        QVERIFY(!w.miniMonitor->parent());
        QCOMPARE(w.miniMonitor->isVisible(), enabled);
        QCOMPARE(w.miniMonitor->dlLabel->text(), QStringLiteral("DL 0 B/s"));
        // The card is 220 wide, so an offset of 250 leaves its right edge 30 pixels inside the
        // window's right edge, 70 below the top. The position is checked only when the card is
        // shown.
        if (enabled)
            QCOMPARE(w.miniMonitor->pos(), QPoint(w.x() + w.width() - 250, w.y() + 70));
    }

    // Two toggles in a row leave everything as it was, and each one saves.
    void togglingTwiceRestores_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("initially");
        QTest::newRow("Tools menu, off") << "tools" << false;
        QTest::newRow("Tools menu, on") << "tools" << true;
        QTest::newRow("tray entry, off") << "tray" << false;
        QTest::newRow("tray entry, on") << "tray" << true;
    }
    // Runs both entry points from both starting states. After the first trigger everything must be
    // inverted, after the second everything must be back.
    void togglingTwiceRestores() {
        QFETCH(QString, source);
        QFETCH(bool, initially);
        kelvoStore().setValue("miniWidgetEnabled", initially);
        SonderiWindow w(fake->source());
        w.refreshTimer->stop();
        w.show();
        QVERIFY(w.showMiniCheck);
        QAction *entry =
            source == "tools" ? menuEntry(w, "Tools", "Toggle Mini monitor") : w.trayMiniAction;
        QVERIFY(entry);

        // An arbitrary place other than the starting position, so that putting the card back
        // beside the window on showing it would be noticed.
        const QPoint placed(321, 123);
        w.miniMonitor->move(placed);
        // Compares the setting, both check marks, the visibility and the store with one value. A
        // failed QCOMPARE returns from this lambda only, so the failure is recorded while the test
        // function carries on.
        auto expectState = [&](bool on) {
            QCOMPARE(w.miniWidgetEnabled, on);
            QCOMPARE(w.showMiniCheck->isChecked(), on);
            QCOMPARE(w.trayMiniAction->isChecked(), on);
            QCOMPARE(w.miniMonitor->isVisible(), on);
            // Saved at once, not only at the next tick.
            QCOMPARE(kelvoStore().value("miniWidgetEnabled").toBool(), on);
        };
        entry->trigger();
        expectState(!initially);
        entry->trigger();
        expectState(initially);
        // Shows and hides keep the card where it was put.
        QCOMPARE(w.miniMonitor->pos(), placed);
    }

    // Relies on the fresh environment, in which nothing is stored and the card starts switched
    // off.
    void controlCenterCheckWaitsForApply() {
        SonderiWindow w(fake->source());
        w.refreshTimer->stop();
        w.show();
        QVERIFY(w.showMiniCheck);
        QPushButton *apply = buttonWithText(w, QStringLiteral("Apply changes"));
        QVERIFY(apply);

        // Ticking the box is only a pending choice: the setting, the card and the tray entry must
        // all stay off until Apply.
        w.showMiniCheck->setChecked(true);
        QVERIFY(!w.miniWidgetEnabled);
        QVERIFY(!w.miniMonitor->isVisible());
        QVERIFY(!w.trayMiniAction->isChecked());

        // Goes through the real button, so its connection is tested along with the applying.
        apply->click();
        QVERIFY(w.miniWidgetEnabled);
        QVERIFY(w.miniMonitor->isVisible());
        QVERIFY(w.trayMiniAction->isChecked());
        QCOMPARE(kelvoStore().value("miniWidgetEnabled").toBool(), true);
    }

    // The card closed by the desktop (Alt+F4, the window list) is the mini
    // monitor switched off: the setting, the tray entry and the Control
    // Center agree with what is on screen, and one toggle brings it back.
    void closedByTheDesktop_data() {
        QTest::addColumn<bool>("quitting");
        QTest::addColumn<bool>("switchedOff");
        // The same close event has two meanings. From the user it switches the card off; while the
        // program ends it must leave the setting on, so that the card is there at the next start.
        QTest::newRow("by the user") << false << true;
        QTest::newRow("as the program ends") << true << false;
    }
    void closedByTheDesktop() {
        QFETCH(bool, quitting);
        QFETCH(bool, switchedOff);
        kelvoStore().setValue("miniWidgetEnabled", true);
        SonderiWindow w(fake->source());
        w.refreshTimer->stop();
        QVERIFY(w.miniMonitor->isVisible());
        // Must be set before the event is delivered, as it is what tells the two cases apart.
        w.quitRequested = quitting;
        // As the window system sends it (Alt+F4, the window list).
        QCloseEvent close;
        // Marks the event as coming from the window system. A close() call made by the program
        // itself would send an event without this mark.
        QSpontaneKeyEvent::setSpontaneous(&close);
        // Calls notify directly because sendEvent would clear the spontaneous mark before
        // delivering the event.
        QApplication::instance()->notify(w.miniMonitor, &close);
        QCOMPARE(w.miniWidgetEnabled, !switchedOff);
        QCOMPARE(w.trayMiniAction->isChecked(), !switchedOff);
        QCOMPARE(w.showMiniCheck->isChecked(), !switchedOff);
        QCOMPARE(kelvoStore().value("miniWidgetEnabled").toBool(), !switchedOff);
        // The rest concerns a card that has been switched off, so the quitting row ends here.
        if (!switchedOff)
            return;
        QVERIFY(!w.miniMonitor->isVisible());
        // One toggle brings it back.
        w.trayMiniAction->trigger();
        QVERIFY(w.miniMonitor->isVisible());
        QCOMPARE(kelvoStore().value("miniWidgetEnabled").toBool(), true);
    }

    // Switched on while monitoring is paused, the card draws the minutes
    // recorded before the pause at once (no tick comes to draw them).
    void shownWhilePausedDrawsTheRecordedRates() {
        SonderiWindow w(fake->source());
        w.refreshTimer->stop();
        w.show();
        // The rates go straight into the history, without a tick, so that nothing has drawn them
        // on the card before it is shown.
        w.rateHistory.add(1000, 4000, 300);
        w.rateHistory.add(2000, 6000, 200);
        w.setMonitoringPaused(true);
        w.trayMiniAction->trigger();
        QVERIFY(w.miniMonitor->isVisible());
        // 6000 is the highest of the recorded values 4000, 300, 6000 and 200, so the scale shows
        // that the graph has taken in both entries.
        QCOMPARE(w.miniMonitor->graph->scaleTop(), quint64(6000));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs each slot once per data
// row. The moc include has to follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MiniMonitorTest)
#include "test_mini_monitor.moc"
