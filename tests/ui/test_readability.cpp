// What the user sees at the default size is readable and does not get in the
// way: popups and menus are drawn for the dark theme, check boxes say clearly
// whether they are ticked, the toast lets clicks through, the border resizes
// the frameless window.
#include "window_harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

namespace {

int lightness(const QImage &image, int x, int y) {
    return image.pixelColor(x, y).lightness();
}

// The share of an image's pixels that are not light (a dark ground, or the
// blue of a selected line), and whether some are light (text, a tick).
struct Tones {
    double darkShare = 0;
    bool someLight = false;
};

Tones tonesOf(const QImage &image) {
    qint64 dark = 0;
    Tones tones;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int l = lightness(image, x, y);
            dark += l < 150;
            tones.someLight = tones.someLight || l > 180;
        }
    tones.darkShare = double(dark) / std::max(1, image.width() * image.height());
    return tones;
}

bool shown(WindowHarness<> &h) {
    h.window.resize(h.window.minimumSize());
    h.window.show();
    return QTest::qWaitForWindowActive(&h.window);
}

} // namespace

class ReadabilityTest : public QObject {
    Q_OBJECT

private slots:
    // Light text on a dark ground in every combo box popup.
    void comboPopups_data() {
        QTest::addColumn<QString>("combo");
        QTest::newRow("dashboard profile") << "profile";
        QTest::newRow("Control Center profile") << "settingsProfile";
        QTest::newRow("unit") << "unit";
        QTest::newRow("accent") << "accent";
    }
    void comboPopups() {
        QFETCH(QString, combo);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(shown(h));
        QComboBox *box = combo == "profile"           ? w.profileCombo
                         : combo == "settingsProfile" ? w.settingsProfileCombo
                         : combo == "unit"            ? w.unitCombo
                                                      : w.accentCombo;
        if (combo != QLatin1String("profile"))
            w.showSettingsPage();
        box->showPopup();
        QWidget *popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const Tones tones = tonesOf(popup->grab().toImage());
        box->hidePopup();
        QVERIFY2(tones.darkShare > 0.6, qPrintable(QString::number(tones.darkShare)));
        QVERIFY(tones.someLight);
    }

    // A separator line shows against the menu's ground.
    void menuSeparatorsShow() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(shown(h));
        QMenu *file = w.findChild<QMenuBar *>()->actions().first()->menu();
        QAction *separator = nullptr;
        for (QAction *action : file->actions())
            if (action->isSeparator())
                separator = action;
        QVERIFY(separator);
        file->popup(w.mapToGlobal(QPoint(200, 200)));
        QTRY_VERIFY(file->isVisible());
        const QImage drawn = file->grab().toImage();
        const QRect line = file->actionGeometry(separator);
        file->close();
        const int ground = lightness(drawn, line.center().x(), line.top());
        bool visible = false;
        for (int y = line.top(); y <= line.bottom(); ++y)
            visible = visible || std::abs(lightness(drawn, line.center().x(), y) - ground) > 25;
        QVERIFY(visible);
    }

    // A ticked and an unticked box look clearly different: the ticked one
    // carries a light mark on a bright ground.
    void checkBoxesReadClearly() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(shown(h));
        w.showSettingsPage();
        QCheckBox *box = w.compactRowsCheck;
        QTRY_VERIFY(box->isVisible());
        box->setChecked(false);
        const QImage off = box->grab(QRect(0, 0, box->height(), box->height())).toImage();
        box->setChecked(true);
        const QImage on = box->grab(QRect(0, 0, box->height(), box->height())).toImage();
        int differing = 0;
        for (int y = 0; y < off.height(); ++y)
            for (int x = 0; x < off.width(); ++x)
                differing += std::abs(lightness(off, x, y) - lightness(on, x, y)) > 60;
        QVERIFY2(differing > off.width() * off.height() / 5, qPrintable(QString::number(differing)));
        QVERIFY(tonesOf(on).someLight);
    }

    // A click where the toast covers the search box reaches the search box,
    // and what the user types next lands there.
    void toastLetsClicksThrough() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(shown(h));
        w.showToast(QStringLiteral("Filter: All"));
        const QRect toast(w.toastFrame->mapTo(&w, QPoint(0, 0)), w.toastFrame->size());
        const QRect search(w.searchEdit->mapTo(&w, QPoint(0, 0)), w.searchEdit->size());
        const QRect both = toast.intersected(search);
        QVERIFY2(!both.isEmpty(), "the toast is expected over the search box");
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, both.center());
        QTRY_COMPARE(QApplication::focusWidget(), w.searchEdit);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("mail"));
        QCOMPARE(w.searchEdit->text(), QStringLiteral("mail"));
        QVERIFY(!w.toastFrame->isHidden());
    }

    // Where the desktop does not resize the window itself (as here), a drag
    // of its border does, never below the minimum size.
    void borderResizes() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(shown(h));
        const QRect before = w.geometry();
        QWindow *window = w.windowHandle();
        const QPoint corner(w.width() - 2, w.height() - 2);
        QTest::mouseMove(window, corner);
        QCOMPARE(w.cursor().shape(), Qt::SizeFDiagCursor);
        QTest::mousePress(window, Qt::LeftButton, {}, corner);
        QTest::mouseMove(window, corner + QPoint(40, 30));
        QTest::mouseRelease(window, Qt::LeftButton, {}, corner + QPoint(40, 30));
        QTRY_COMPARE(w.size(), before.size() + QSize(40, 30));
        QCOMPARE(w.pos(), before.topLeft());

        const QPoint left(1, w.height() / 2);
        QTest::mousePress(window, Qt::LeftButton, {}, left);
        QTest::mouseMove(window, left + QPoint(300, 0));
        QTest::mouseRelease(window, Qt::LeftButton, {}, left + QPoint(300, 0));
        QTRY_COMPARE(w.width(), w.minimumWidth());
        // Inside the border the window is not resized.
        const QSize now = w.size();
        QTest::mouseMove(window, QPoint(w.width() / 2, w.height() / 2));
        QVERIFY(w.cursor().shape() != Qt::SizeFDiagCursor);
        QCOMPARE(w.size(), now);
    }
};

QTEST_MAIN(ReadabilityTest)
#include "test_readability.moc"
