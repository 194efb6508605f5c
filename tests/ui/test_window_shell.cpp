// The frameless window's chrome: asset lookup, the shell's widgets, page
// switching, dragging and maximising by mouse, and the style sheet's look.
#include "window_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Opens the window's mouse handlers to the tests.
class ExposedWindow : public SonderiWindow {
public:
    using SonderiWindow::eventFilter;
    using SonderiWindow::mouseMoveEvent;
    using SonderiWindow::mousePressEvent;
    using SonderiWindow::mouseReleaseEvent;
    using SonderiWindow::SonderiWindow;
};

// Creates an empty file together with any missing parent folders; an empty file is enough for a
// lookup that depends on existence alone. QVERIFY here leaves only this helper, so after a failure
// to open the file the calling test still runs on, though it is marked as failed.
void touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Searches nested children too and compares the whole text, so "-" does not match a longer label
// containing a dash. Returns the first match, or null when there is none.
QPushButton *buttonWithText(QWidget *parent, const QString &text) {
    for (QPushButton *button : parent->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The colour at a point of a widget as the window draws it.
QColor drawnColor(QWidget *widget, QPoint point) {
    // The point is in the widget's own coordinates, while pixel() counts image pixels; the two
    // agree at a device pixel ratio of 1. Building a QColor from the pixel value drops its alpha.
    return QColor(widget->grab().toImage().pixel(point));
}

} // namespace

// Tests that need a window build their own, so no state passes from one row to the next. Mouse
// input takes three routes: titleBarMouse and windowPress call the handlers directly with
// hand-made events, doubleClickToggles sends its event through Qt, and the button tests use
// click().
class WindowShellTest : public QObject {
    Q_OBJECT
private slots:
    void assetLookup_data() {
        QTest::addColumn<QStringList>("files"); // created below the temp folder
        QTest::addColumn<QString>("expected");  // relative to the program folder "bin"
        QTest::addColumn<bool>("exists");
        QTest::newRow("beside the program")
            << QStringList{"bin/assets/kelvo-wordmark.svg"} << "/assets/kelvo-wordmark.svg" << true;
        // With the file in both places, the copy beside the program is the one returned.
        QTest::newRow("beside wins over the fallback")
            << QStringList{"bin/assets/kelvo-wordmark.svg", "qt/assets/kelvo-wordmark.svg"}
            << "/assets/kelvo-wordmark.svg" << true;
        QTest::newRow("fallback folder") << QStringList{"qt/assets/kelvo-wordmark.svg"}
                                         << "/../qt/assets/kelvo-wordmark.svg" << true;
        // The fallback path is returned even though no file is there, so a caller can receive a
        // path that does not exist.
        QTest::newRow("fallback, unchecked")
            << QStringList{} << "/../qt/assets/kelvo-wordmark.svg" << false;
        // The lookup goes by the requested file, not the folder: an assets folder beside the
        // program that holds only another file still leads to the fallback.
        QTest::newRow("other file beside") << QStringList{"bin/assets/kelvo-site-icon.svg"}
                                           << "/../qt/assets/kelvo-wordmark.svg" << false;
    }
    void assetLookup() {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QFETCH(bool, exists);
        // The folder and its contents are removed when this object goes out of scope, so each row
        // starts with an empty tree.
        QTemporaryDir root;
        const QString programDir = root.path() + "/bin";
        // Needed even when a row puts nothing in "bin": the fallback path runs through "bin/..",
        // which some systems resolve only if "bin" exists.
        QDir().mkpath(programDir);
        for (const QString &file : files)
            touch(root.path() + '/' + file);

        const QString path = assetPathIn(programDir, "kelvo-wordmark.svg");
        // Compared as text, so the ".." has to stay in the returned path; a tidied path to the
        // same file would fail.
        QCOMPARE(path, programDir + expected);
        QCOMPARE(QFile::exists(path), exists);
    }

    // The build puts the two images beside every program; they must load
    // through the SVG support and draw something visible at their sizes.
    void assetsDraw_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("site icon, 24 px") << "kelvo-site-icon.svg" << QSize(24, 24);
        QTest::newRow("site icon, 16 px") << "kelvo-site-icon.svg" << QSize(16, 16);
        QTest::newRow("wordmark, sidebar") << "kelvo-wordmark.svg" << QSize(154, 62);
        QTest::newRow("wordmark, top bar") << "kelvo-wordmark.svg" << QSize(74, 28);
    }
    void assetsDraw() {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        const QString path = assetPath(file);
        // Pins the copy beside the program, so an image found through the fallback folder does not
        // pass for one the build has put in place.
        QCOMPARE(path, QCoreApplication::applicationDirPath() + "/assets/" + file);
        const QPixmap pixmap(path);
        // A pixmap is null when the file is missing or when no image plugin can read it, so this
        // also covers the SVG support.
        QVERIFY(!pixmap.isNull());
        // The picture is fitted into the box with its proportions kept, so one side may stay
        // shorter than the box. The ARGB format keeps the transparent parts, which the drawing
        // below needs to let the sidebar colour through.
        const QImage image = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(image.width() <= size.width() && image.height() <= size.height());
        // The picture must nearly fill the box: either it has the full height or its width is at
        // most 6 pixels short. For the 154 by 62 wordmark that means a width of at least 148 or a
        // height of 62.
        QVERIFY(image.width() >= size.width() - 6 || image.height() == size.height());
        // Drawn on the sidebar's colour, a good share of the picture stands out.
        const QColor sidebar("#101827");
        QImage onSidebar(image.size(), QImage::Format_RGB32);
        onSidebar.fill(sidebar);
        // The temporary painter is destroyed at the end of this statement, so the drawing is
        // finished before the pixels are read.
        QPainter(&onSidebar).drawImage(0, 0, image);
        int standsOut = 0;
        // The sidebar colour has a grey value of 23, so a pixel counts only above 83. Dark or
        // nearly transparent parts of the picture are left out.
        for (int y = 0; y < onSidebar.height(); ++y)
            for (int x = 0; x < onSidebar.width(); ++x)
                standsOut += qGray(onSidebar.pixel(x, y)) > qGray(sidebar.rgb()) + 60;
        // More than a fifth of the pixels must stand out. Multiplying by 5 avoids the rounding of
        // an integer division: a picture of 24 by 24 has 576 pixels and needs at least 116.
        QVERIFY2(standsOut * 5 > onSidebar.width() * onSidebar.height(),
                 qPrintable(QString::number(standsOut)));
    }

    void shellWidgets_data() {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("text");
        QTest::newRow("title text") << "titleBarText"
                                    << "Kelvo Network Monitor";
        QTest::newRow("minimise") << "windowButton"
                                  << "-";
        QTest::newRow("maximise") << "windowButton"
                                  << "[]";
        QTest::newRow("close") << "windowButtonClose"
                               << "X";
        QTest::newRow("foot 1") << "sidebarFoot"
                                << "Traffic control";
        QTest::newRow("foot 2")
            << "sidebarFoot"
            << "Limits, blocking, and live activity are managed from Dashboard.";
        QTest::newRow("foot 3") << "sidebarFoot"
                                << "Running in background";
        // An empty text still proves something: the list of texts contains an empty entry only if
        // a label or button with this object name was found.
        QTest::newRow("toast text") << "toastText"
                                    << "";
    }
    void shellWidgets() {
        QFETCH(QString, objectName);
        QFETCH(QString, text);
        WindowHarness<ExposedWindow> h;
        QStringList texts;
        // Several widgets can share an object name, as the minimise and maximise buttons do, so
        // the texts are gathered first and the expected one may belong to any of them. Widgets
        // that are neither labels nor push buttons add nothing.
        for (QWidget *widget : h.window.centralWidget()->findChildren<QWidget *>(objectName)) {
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            else if (auto *button = qobject_cast<QPushButton *>(widget))
                texts << button->text();
        }
        QVERIFY2(texts.contains(text), qPrintable(texts.join(" | ")));
    }

    void shellStructure() {
        WindowHarness<ExposedWindow> h;
        SonderiWindow &w = h.window;
        QCOMPARE(w.centralWidget()->objectName(), QStringLiteral("root"));
        QCOMPARE(w.titleBar->objectName(), QStringLiteral("titleBar"));
        // Equal minimum and maximum heights mean that a layout cannot stretch or squeeze the bar.
        // The sidebar's width and the wordmark's size are checked in the same way.
        QCOMPARE(w.titleBar->minimumHeight(), w.titleBar->maximumHeight());
        QCOMPARE(w.titleLabel->text(), w.windowTitleText);
        auto *sidebar = w.centralWidget()->findChild<QFrame *>("sidebar");
        QVERIFY(sidebar);
        QCOMPARE(sidebar->minimumWidth(), sidebar->maximumWidth());
        auto *wordmark = sidebar->findChild<QLabel *>("logoWordmark");
        QVERIFY(wordmark);
        QCOMPARE(wordmark->minimumSize(), wordmark->maximumSize());
        QVERIFY(!wordmark->pixmap().isNull());
        // A pixmap larger than its label would be cut off, so it has to fit in both directions.
        QVERIFY(wordmark->pixmap().width() <= wordmark->width() &&
                wordmark->pixmap().height() <= wordmark->height());

        // Listed in the order of the pages, so index 0 is the dashboard, the one button expected
        // to be checked at the start.
        const QList<QPushButton *> nav = {w.navDashboardButton, w.navRulesButton,
                                          w.navSettingsButton, w.navHistoryButton};
        // The symbols are given by code point. Four spaces separate the symbol from the word, and
        // they are part of the compared text.
        const QStringList navTexts = {
            QString(QChar(0x25C8)) + "    Dashboard", QString(QChar(0x2263)) + "    Rules",
            QString(QChar(0x2699)) + "    Settings", QString(QChar(0x25F7)) + "    History"};
        for (int i = 0; i < nav.size(); ++i) {
            QCOMPARE(nav[i]->text(), navTexts[i]);
            QCOMPARE(nav[i]->property("class").toString(), QStringLiteral("nav"));
            QVERIFY(nav[i]->isCheckable());
            QCOMPARE(nav[i]->isChecked(), i == 0);
            // The geometry check further down depends on this: a button's geometry is relative to
            // its parent, so it can be held against the sidebar's rectangle only if the sidebar is
            // that parent.
            QCOMPARE(nav[i]->parentWidget(), sidebar);
        }

        // At the smallest window size the title, the logo and every navigation
        // button are shown whole.
        w.resize(w.minimumSize());
        // Sizes and visibility mean something only once the window is on screen and its layouts
        // have run, so the checks on them wait for exposure.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.titleLabel->isVisible());
        QVERIFY(w.titleLabel->height() >= w.titleLabel->sizeHint().height());
        QVERIFY(w.titleBar->rect().contains(w.titleLabel->geometry()));
        QVERIFY(wordmark->isVisible());
        QVERIFY(sidebar->rect().contains(wordmark->geometry()));
        for (QPushButton *button : nav) {
            QVERIFY(button->isVisible());
            // A button narrower than its size hint would cut off its text, even when it lies fully
            // within the sidebar.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            QVERIFY(sidebar->rect().contains(button->geometry()));
        }
        w.hide();

        // One page for each of the four navigation buttons, with the dashboard's page in front.
        QCOMPARE(w.pageStack->count(), 4);
        QCOMPARE(w.pageStack->currentIndex(), 0);
        QCOMPARE(w.toastFrame->objectName(), QStringLiteral("toast"));
        // As a child of the central widget that belongs to no layout, the toast can lie over the
        // pages without pushing them aside.
        QCOMPARE(w.toastFrame->parentWidget(), w.centralWidget());
        QVERIFY(w.toastFrame->isHidden());
        QCOMPARE(w.centralWidget()->layout()->indexOf(w.toastFrame), -1); // in no layout
        QVERIFY(!w.dragging);
        QVERIFY(!w.styleSheet().isEmpty());
    }

    // Exactly one navigation button is checked, the one of the page shown.
    void pageSwitching_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("page");
        QTest::newRow("rules") << QStringList{"rules"} << 1;
        QTest::newRow("settings") << QStringList{"settings"} << 2;
        QTest::newRow("back to dashboard") << QStringList{"rules", "dashboard"} << 0;
        QTest::newRow("dashboard again") << QStringList{"dashboard"} << 0;
        // A second click on the checked button must leave it checked, although a checkable button
        // on its own would switch off.
        QTest::newRow("same page twice") << QStringList{"settings", "settings"} << 2;
        QTest::newRow("around") << QStringList{"settings", "rules", "rules", "dashboard",
                                               "settings"}
                                << 2;
        QTest::newRow("history") << QStringList{"history"} << 3;
        QTest::newRow("history and back")
            << QStringList{"history", "settings", "history", "dashboard"} << 0;
    }
    void pageSwitching() {
        QFETCH(QStringList, clicks);
        QFETCH(int, page);
        WindowHarness<ExposedWindow> h;
        SonderiWindow &w = h.window;
        const QMap<QString, QPushButton *> buttons = {{"dashboard", w.navDashboardButton},
                                                      {"rules", w.navRulesButton},
                                                      {"settings", w.navSettingsButton},
                                                      {"history", w.navHistoryButton}};
        // The names in the rows must be keys of this map, since value() gives a null pointer for
        // any other name.
        for (const QString &click : clicks)
            buttons.value(click)->click();
        QCOMPARE(w.pageStack->currentIndex(), page);
        const QList<QPushButton *> order = {w.navDashboardButton, w.navRulesButton,
                                            w.navSettingsButton, w.navHistoryButton};
        // Because the list follows the page indices, one comparison covers both halves of the
        // rule: the shown page's button is checked and the other three are not.
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(order[i]->isChecked(), i == page);
    }

    void titleBarMouse_data() {
        QTest::addColumn<QString>("target");   // "bar", "label" or "button"
        QTest::addColumn<bool>("wasDragging"); // a drag from (150, 110) is under way
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("button");
        QTest::addColumn<QPointF>("global");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<QPoint>("offset"); // checked while dragging
        QTest::addColumn<QPoint>("pos");    // the window's place afterwards
        // The event types and buttons travel as plain int, which needs no metatype registration,
        // and titleBarMouse casts them back.
        const int press = QEvent::MouseButtonPress;
        const int move = QEvent::MouseMove;
        const int release = QEvent::MouseButtonRelease;
        const int left = Qt::LeftButton;
        const int right = Qt::RightButton;
        // Where titleBarMouse places the window. Rows in which nothing should move expect it to be
        // here still.
        const QPoint start(100, 100);
        // The offset is the pointer's global position less the window's corner: (150, 110) less
        // (100, 100) gives (50, 10).
        QTest::newRow("left press on the bar")
            << "bar" << false << false << press << left << QPointF(150, 110) << true << true
            << QPoint(50, 10) << start;
        QTest::newRow("left press on the title")
            << "label" << false << false << press << left << QPointF(130, 105) << true << true
            << QPoint(30, 5) << start;
        // Rounding happens before the subtraction: (150.5, 110.4) becomes (151, 110), and less
        // (100, 100) that is (51, 10).
        QTest::newRow("press position rounded")
            << "bar" << false << false << press << left << QPointF(150.5, 110.4) << true << true
            << QPoint(51, 10) << start;
        QTest::newRow("right press passes on")
            << "bar" << false << false << press << right << QPointF(150, 110) << false << false
            << QPoint() << start;
        QTest::newRow("press on a window button")
            << "button" << false << false << press << left << QPointF(150, 110) << false << false
            << QPoint() << start;
        // The window follows the pointer less the stored offset: (250, 160) less (50, 10) puts it
        // at (200, 150).
        QTest::newRow("move drags the window")
            << "bar" << true << false << move << 0 << QPointF(250, 160) << true << true
            << QPoint(50, 10) << QPoint(200, 150);
        // The pointer at (-0.5, 20.5) rounds to (-1, 21), and less the offset (50, 10) that gives
        // (-51, 11). The negative coordinate shows that a half is rounded away from zero and not
        // simply upwards.
        QTest::newRow("move rounds half away from zero")
            << "label" << true << false << move << 0 << QPointF(-0.5, 20.5) << true << true
            << QPoint(50, 10) << QPoint(-51, 11);
        // A maximised window stays where it is and the move is passed on, but the drag is not
        // cancelled.
        QTest::newRow("move while maximised")
            << "bar" << true << true << move << 0 << QPointF(250, 160) << false << true
            << QPoint(50, 10) << start;
        QTest::newRow("move without a drag")
            << "bar" << false << false << move << 0 << QPointF(250, 160) << false << false
            << QPoint() << start;
        // Uses the right button on purpose: a release ends the drag whichever button it reports.
        QTest::newRow("release ends the drag")
            << "bar" << true << false << release << right << QPointF(250, 160) << true << false
            << QPoint() << start;
        // Maximising holds back the move but not the end of the drag, so the flag cannot stay set
        // after the button is let go.
        QTest::newRow("release while maximised")
            << "label" << true << true << release << left << QPointF(250, 160) << true << false
            << QPoint() << start;
    }
    void titleBarMouse() {
        QFETCH(QString, target);
        QFETCH(bool, wasDragging);
        QFETCH(bool, maximised);
        QFETCH(int, type);
        QFETCH(int, button);
        QFETCH(QPointF, global);
        QFETCH(bool, consumed);
        QFETCH(bool, dragging);
        QFETCH(QPoint, offset);
        QFETCH(QPoint, pos);
        WindowHarness<ExposedWindow> h;
        ExposedWindow &w = h.window;
        w.move(100, 100);
        if (maximised)
            w.setWindowState(Qt::WindowMaximized);
        // The state of a drag is set directly instead of being reached through a press, so a move
        // or release row does not depend on the press handling.
        w.dragging = wasDragging;
        if (wasDragging)
            w.dragOffset = QPoint(50, 10);
        // The "[]" button lies inside the title bar but is no handle for dragging; a press on it
        // has to reach the button itself.
        QObject *watched = target == "bar"     ? static_cast<QObject *>(w.titleBar)
                           : target == "label" ? static_cast<QObject *>(w.titleLabel)
                                               : buttonWithText(w.titleBar, "[]");
        QVERIFY(watched);

        const Qt::MouseButton pressed = Qt::MouseButton(button);
        // The local position stays at (5, 5) throughout, so the expected results can only come
        // from the global one. A move reports no button of its own but has the left one held down,
        // as in a real drag.
        QMouseEvent event(QEvent::Type(type), QPointF(5, 5), QPointF(5, 5), global, pressed,
                          type == QEvent::MouseMove ? Qt::LeftButton : pressed, Qt::NoModifier);
        // Called directly to read its return value: true means the event stops here, false that
        // the watched widget would still receive it.
        QCOMPARE(w.eventFilter(watched, &event), consumed);
        QCOMPARE(w.dragging, dragging);
        // Without a drag the offset has no meaning, and those rows carry only an empty point for
        // it.
        if (dragging)
            QCOMPARE(w.dragOffset, offset);
        QCOMPARE(w.pos(), pos);
    }

    void doubleClickToggles_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("title bar") << "bar" << true;
        QTest::newRow("title text") << "label" << true;
        QTest::newRow("maximise button") << "button" << false;
    }
    void doubleClickToggles() {
        QFETCH(QString, target);
        QFETCH(bool, toggles);
        WindowHarness<ExposedWindow> h;
        ExposedWindow &w = h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *watched = target == "bar"     ? static_cast<QWidget *>(w.titleBar)
                           : target == "label" ? static_cast<QWidget *>(w.titleLabel)
                                               : buttonWithText(w.titleBar, "[]");
        QVERIFY(watched);
        // Two double clicks in a row: on the bar or the title text the first maximises and the
        // second restores. On the button the expected value is false both times, because toggles
        // is false.
        for (bool maximisedAfter : {true, false}) {
            QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3),
                              watched->mapToGlobal(QPointF(3, 3)), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            // Delivered through Qt, so the event passes any event filters installed on the widget;
            // a direct call to the handler would not show that the window is watching it.
            QCoreApplication::sendEvent(watched, &event);
            QCOMPARE(w.isMaximized(), toggles && maximisedAfter);
        }
    }

    void windowButtons() {
        WindowHarness<ExposedWindow> h;
        ExposedWindow &w = h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        buttonWithText(w.titleBar, "[]")->click();
        QVERIFY(w.isMaximized());
        // Found by the same text while the window is maximised, so the button has to keep its "[]"
        // label in both states.
        buttonWithText(w.titleBar, "[]")->click();
        QVERIFY(!w.isMaximized());
        buttonWithText(w.titleBar, "-")->click();
        // Polled, since the window system may report the minimised state only after a delay.
        QTRY_VERIFY(w.isMinimized());
        // Brings the window back from the minimised state, so the close button is tried on a
        // window that is on screen.
        w.showNormal();
        buttonWithText(w.titleBar, "X")->click();
        QTRY_VERIFY(!w.isVisible() || w.isHidden());
    }

    void windowPress_data() {
        QTest::addColumn<qreal>("y");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("dragging");
        QTest::newRow("left in the title strip") << qreal(10) << int(Qt::LeftButton) << true;
        // The strip that starts a drag includes y = 34 itself, and the next row shows that 34.5 is
        // already outside it.
        QTest::newRow("left at y = 34") << qreal(34) << int(Qt::LeftButton) << true;
        QTest::newRow("left just below") << qreal(34.5) << int(Qt::LeftButton) << false;
        QTest::newRow("left further down") << qreal(40) << int(Qt::LeftButton) << false;
        QTest::newRow("right in the title strip") << qreal(10) << int(Qt::RightButton) << false;
    }
    void windowPress() {
        QFETCH(qreal, y);
        QFETCH(int, button);
        QFETCH(bool, dragging);
        WindowHarness<ExposedWindow> h;
        ExposedWindow &w = h.window;
        w.move(100, 100);
        const Qt::MouseButton pressed = Qt::MouseButton(button);
        // The global position matches a window at (100, 100): the local point (20, 10) lies at
        // (120, 110) on the screen.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, y), QPointF(120, 100 + y), pressed,
                          pressed, Qt::NoModifier);
        // A new event starts out accepted. Clearing that first means the acceptance checked below
        // must come from the handler.
        press.ignore();
        w.mousePressEvent(&press);
        QCOMPARE(w.dragging, dragging);
        // The remaining steps follow a drag from start to end, so rows that start none stop here.
        if (!dragging)
            return;
        QVERIFY(press.isAccepted());
        QCOMPARE(w.dragOffset, QPoint(20, qRound(y)));

        // With the offset (20, y) taken off, the pointer at (320, 300 + y) places the window at
        // (300, 300) whichever row is running.
        QMouseEvent move(QEvent::MouseMove, QPointF(20, y), QPointF(320, 300 + y), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        w.mouseMoveEvent(&move);
        QCOMPARE(w.pos(), QPoint(300, 300));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, y), QPointF(320, 300 + y),
                            pressed, Qt::NoButton, Qt::NoModifier);
        w.mouseReleaseEvent(&release);
        QVERIFY(!w.dragging);
        w.mouseMoveEvent(&move);
        QCOMPARE(w.pos(), QPoint(300, 300));
    }

    // The style sheet reaches the shell's widgets: sampled where each shows
    // only its own background.
    void shellLook_data() {
        QTest::addColumn<QString>("widget");
        // Written in lower case, because QColor::name() returns "#rrggbb" that way and the two are
        // compared as text.
        QTest::addColumn<QString>("color");
        QTest::newRow("title bar") << "titleBar"
                                   << "#0e1324";
        QTest::newRow("sidebar") << "sidebar"
                                 << "#101827";
        QTest::newRow("checked navigation button") << "navChecked"
                                                   << "#15a34a";
        QTest::newRow("toast") << "toast"
                               << "#101a33";
    }
    void shellLook() {
        QFETCH(QString, widget);
        QFETCH(QString, color);
        WindowHarness<ExposedWindow> h;
        SonderiWindow &w = h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The toast is hidden in a new window and must be shown before its background can be
        // sampled. Its row looks at the left edge, at half height.
        w.showToast("Saved");
        // The sampling points are worked out from the widgets' current sizes, so this has to come
        // after the window is exposed and laid out.
        QWidget *target = nullptr;
        QPoint point;
        if (widget == "titleBar") {
            target = w.titleBar;
            point = QPoint(target->width() / 2, 8);
        } else if (widget == "sidebar") {
            target = w.centralWidget()->findChild<QFrame *>("sidebar");
            point = QPoint(8, 8);
        } else if (widget == "navChecked") {
            // In a new window the dashboard button is the checked one, so the checked look needs
            // no click.
            target = w.navDashboardButton;
            point = QPoint(target->width() - 8, target->height() / 2);
        } else {
            target = w.toastFrame;
            point = QPoint(6, target->height() / 2);
        }
        QVERIFY(target);
        QCOMPARE(drawnColor(target, point).name(), color);
    }
};

// The generated moc code is included after the class because it needs the full definition, which
// exists only in this source file.
QTEST_MAIN(WindowShellTest)
#include "test_window_shell.moc"
