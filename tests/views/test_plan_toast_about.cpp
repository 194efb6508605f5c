// The plan summary line, the toast's size, place and display time, the About
// text, and that outside names never reach a label as rich text.
#include "window_harness.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>

class PlanToastAboutTest : public QObject {
    Q_OBJECT
private slots:
    void planSummary_data() {
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<QString>("text");
        QTest::newRow("defaults")
            << true
            << "Active profile: Balanced / 100.0 GB allowance / resets on day 1 / alert "
               "levels 80% and 95%";
        QTest::newRow("changed values")
            << false
            << "Active profile: Gaming / 5.0 GB allowance / resets on day 15 / alert "
               "levels 70% and 90%";
    }
    void planSummary() {
        QFETCH(bool, defaults);
        QFETCH(QString, text);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        if (!w.planSummaryLabel)
            w.planSummaryLabel = new QLabel(&w);
        if (!defaults) {
            w.currentProfile = "Gaming";
            w.monthlyLimitBytes = 5ULL * 1024 * 1024 * 1024;
            w.renewalDay = 15;
            w.notify80 = 70;
            w.notify95 = 90;
        }
        // Every dashboard refresh rewrites the line.
        w.refreshDashboard();
        QCOMPARE(w.planSummaryLabel->text(), text);
    }

    void toastGeometry_data() {
        QTest::addColumn<int>("centralWidth");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widthRule"); // "min", "max" or "natural"
        QTest::addColumn<int>("x");             // -1: central width - 24 - w
        const QString shortText = "Saved";
        const QString longText = QString(120, QLatin1Char('W'));
        const QString mediumText = "New application on the network: a.exe";
        QTest::newRow("short text: minimum width") << 1000 << shortText << "min" << 746;
        QTest::newRow("long text: maximum width") << 1000 << longText << "max" << 616;
        QTest::newRow("natural width") << 1000 << mediumText << "natural" << -1;
        QTest::newRow("narrow: left edge 12") << 200 << shortText << "min" << 12;
        QTest::newRow("exactly w + 36 wide") << 266 << shortText << "min" << 12;
        QTest::newRow("one more pixel") << 267 << shortText << "min" << 13;
        QTest::newRow("narrow, long text") << 300 << longText << "max" << 12;
    }
    void toastGeometry() {
        QFETCH(int, centralWidth);
        QFETCH(QString, text);
        QFETCH(QString, widthRule);
        QFETCH(int, x);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // The window is never shown, so no layout pass undoes this width.
        w.centralWidget()->resize(centralWidth, 700);
        w.showToast(text);

        QFrame *toast = w.toastFrame;
        QCOMPARE(w.toastLabel->text(), text);
        QVERIFY(!toast->isHidden());
        const int width = toast->width();
        if (widthRule == QLatin1String("min")) {
            QCOMPARE(width, 230);
        } else if (widthRule == QLatin1String("max")) {
            QCOMPARE(width, 360);
            QVERIFY(toast->sizeHint().width() > 360);
        } else {
            QVERIFY2(width > 230 && width < 360, qPrintable(QString::number(width)));
            QCOMPARE(width, toast->sizeHint().width());
        }
        QCOMPARE(toast->pos(), QPoint(x < 0 ? centralWidth - 24 - width : x, 46));
        QCOMPARE(toast->height(), qMax(40, toast->sizeHint().height()));
        QCOMPARE(toast->minimumSize(), toast->maximumSize()); // fixed size
        QCOMPARE(toast->parentWidget(), w.centralWidget());
        QCOMPARE(w.centralWidget()->children().last(), toast); // above the pages
    }

    void toastResizesForEachText() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.centralWidget()->resize(1000, 700);
        w.showToast(QString(120, QLatin1Char('W')));
        QCOMPARE(w.toastFrame->width(), 360);
        w.showToast("ok");
        QCOMPARE(w.toastFrame->width(), 230);
        QCOMPARE(w.toastFrame->x(), 746);
    }

    // Two toasts 2000 ms apart: the second still gets its full 2800 ms.
    void secondToastStaysFullTime() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.showToast("first");
        QTest::qWait(2000);
        w.showToast("second");
        QElapsedTimer shown;
        shown.start();
        QVERIFY(w.toastTimer->isActive());
        QVERIFY(w.toastTimer->isSingleShot());
        QVERIFY(w.toastTimer->remainingTime() > 2700);

        QTest::qWait(1200);         // past the moment the first toast's time ran out
        if (shown.elapsed() < 2750) // a very slow machine may already be past it
            QVERIFY(!w.toastFrame->isHidden());
        QCOMPARE(w.toastLabel->text(), QStringLiteral("second"));
        QTRY_VERIFY_WITH_TIMEOUT(w.toastFrame->isHidden(), 3000);
        QVERIFY2(shown.elapsed() >= 2750, qPrintable(QString::number(shown.elapsed())));
    }

    void about() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.infoTitleLabel->setText("chat.exe");
        w.showAbout();
        QCOMPARE(w.infoDetailsLabel->text(),
                 QStringLiteral("Kelvo Network Monitor\nInteractive desktop bandwidth control "
                                "prototype.\nBuilt with Qt/C++."));
        QCOMPARE(w.statusLabel->text(), QStringLiteral("About opened in Info View"));
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("chat.exe"));
        // The message stays a few seconds; the first refresh after that
        // rewrites the status line but keeps the About text.
        const qint64 shownAt = w.monotonicMs();
        w.monotonicMs = [shownAt] { return shownAt + 5000; };
        w.refreshDashboard();
        QVERIFY(w.statusLabel->text().startsWith("Applications: "));
        QVERIFY(w.infoDetailsLabel->text().startsWith("Kelvo Network Monitor\n"));
    }

    // Process names come from any local user: markup in them must show as
    // typed, not be rendered.
    void outsideNamesStayPlain_data() {
        QTest::addColumn<QString>("label");
        for (const char *label : {"toast", "infoTitle", "infoDetails", "topApp", "status"})
            QTest::newRow(label) << QString(label);
    }
    void outsideNamesStayPlain() {
        QFETCH(QString, label);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        const QString name = "<b>x</b>";
        w.apps = {censusRecord(name, 9)};
        w.refreshDashboard();
        w.showToast(QStringLiteral("New application: ") + name);

        const QMap<QString, QLabel *> labels = {{"toast", w.toastLabel},
                                                {"infoTitle", w.infoTitleLabel},
                                                {"infoDetails", w.infoDetailsLabel},
                                                {"topApp", w.topAppLabel},
                                                {"status", w.statusLabel}};
        QLabel *target = labels.value(label);
        QVERIFY(target);
        QCOMPARE(target->textFormat(), Qt::PlainText);
        target->setText(name);
        // Shown as typed, the tags take room; rendered, only a bold "x" would.
        QLabel rendered;
        rendered.setFont(target->font());
        rendered.setText(QStringLiteral("x"));
        QVERIFY(target->sizeHint().width() > 3 * rendered.sizeHint().width());
    }
};

QTEST_MAIN(PlanToastAboutTest)
#include "test_plan_toast_about.moc"
