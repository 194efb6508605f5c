// What the user types or clicks lands where the user meant it: a rebuild of
// the Rules Manager that moves the current cell opens no editor, and the
// stored rules stay exactly as the user set them.
#include "menu_driver.h"
#include "rules/rule_rows.h"
#include "rules_window.h"
#include "views/press_watch.h"
#include "views/table_cells.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

const QStringList tenApps = {"alpha:1", "beta:1", "chat:1",  "delta:1", "echo:1",
                             "fox:1",   "golf:1", "hotel:1", "india:1", "uploader:1"};

// Types `text` key by key into whatever widget has the focus at each key, as
// a keyboard does.
void typeIntoFocus(const QString &text) {
    for (const QChar c : text) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, c.toLatin1());
    }
}

QPoint cellCentre(const QTableWidget *table, int row, int column) {
    return table->visualRect(table->model()->index(row, column)).center();
}

// Where a click ticks the check box of a cell, as the view's delegate puts it.
QPoint checkBoxCentre(QTableWidget *table, int row, int column) {
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualRect(table->model()->index(row, column));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = table->item(row, column)->checkState();
    option.displayAlignment = Qt::AlignCenter;
    return table->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table)
        .center();
}

// A window showing the Rules Manager with `apps` running, active and shown.
bool openRulesManager(RulesWindow &f, const QStringList &apps) {
    f.setApps(apps);
    f.w->showRulesPage();
    f.w->show();
    return QTest::qWaitForWindowActive(f.w.get());
}

} // namespace

class UnintendedEditsTest : public QObject {
    Q_OBJECT

private slots:
    // A cell of a lower row was clicked, the editor that may have opened was
    // left with Esc; then the user types a filter. Every key reaches the
    // filter, although the shrinking table moves its current cell.
    void typingIntoTheFilter() {
        RulesWindow f;
        QVERIFY(openRulesManager(f, tenApps));
        QTableWidget *table = f.w->rulesTable;
        QCOMPARE(rowOf(table, "golf"), 6);

        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellCentre(table, 6, 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::mouseClick(f.w->rulesSearchEdit, Qt::LeftButton);
        typeIntoFocus(QStringLiteral("uploader"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();

        QCOMPARE(f.w->rulesSearch, QStringLiteral("uploader"));
        QCOMPARE(QApplication::focusWidget(), f.w->rulesSearchEdit);
        QVERIFY(!editorOpen(table));
        QCOMPARE(columnZero(table), QStringList{"uploader"});
        QVERIFY(f.w->rules.isEmpty());
        QCOMPARE(f.storedRules(), QStringList());
    }

    // A listed process above the user's row ends while the table is open:
    // the current cell stays with the application the user chose, no editor
    // opens, the table goes on refreshing, and a key typed into the table
    // afterwards edits the chosen application's cell.
    void processEndsUnderTheTable() {
        RulesWindow f;
        QVERIFY(openRulesManager(f, tenApps));
        QTableWidget *table = f.w->rulesTable;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellCentre(table, 6, 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(rowAppName(table, table->currentRow()), QStringLiteral("golf"));

        QStringList fewer = tenApps;
        fewer.removeAll(QStringLiteral("beta:1"));
        f.setApps(fewer);
        f.w->refreshDashboard();
        QApplication::processEvents();
        QVERIFY(!editorOpen(table));
        QCOMPARE(rowAppName(table, table->currentRow()), QStringLiteral("golf"));

        f.setApps(fewer + QStringList{"zulu:1"});
        f.w->refreshDashboard();
        QCOMPARE(columnZero(table).last(), QStringLiteral("zulu"));

        // The chosen cell's own application goes next; the row above it ends.
        f.setApps(QStringList{"alpha:1", "golf:1", "zulu:1"});
        f.w->refreshDashboard();
        QCOMPARE(rowAppName(table, table->currentRow()), QStringLiteral("golf"));
        f.setApps(QStringList{"alpha:1", "zulu:1"});
        f.w->refreshDashboard();
        QVERIFY(!table->currentIndex().isValid());
        QVERIFY(!editorOpen(table));

        f.setApps(fewer);
        f.w->refreshDashboard();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          cellCentre(table, rowOf(table, "golf"), 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        f.setApps(tenApps);
        f.w->refreshDashboard();
        typeIntoFocus(QStringLiteral("High"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!editorOpen(table));
        QCOMPARE(f.storedRules(), QStringList{"golf|0|0|0|High|0|0"});
    }

    // A row menu opened with a right click opens no editor; after its action
    // the table shows the stored rule at once.
    void rowMenuActionShowsTheStoredRule() {
        RulesWindow f;
        AppRule &chat = f.w->rules[QStringLiteral("chat")];
        chat.blocked = true;
        chat.priority = QStringLiteral("High");
        QVERIFY(openRulesManager(f, tenApps));
        QTableWidget *table = f.w->rulesTable;
        const int row = rowOf(table, "chat");
        QCOMPARE(table->item(row, 4)->checkState(), Qt::Checked);

        bool triggered = false;
        // Through the window, as a right click arrives from the desktop.
        const QPoint inWindow = table->viewport()->mapTo(f.w.get(), cellCentre(table, row, 1));
        QVERIFY(driveMenu(
            [&] { QTest::mouseClick(f.w->windowHandle(), Qt::RightButton, {}, inWindow); },
            [&](QMenu *menu) {
                for (QAction *action : menu->actions())
                    if (action->text() == QLatin1String("Toggle Block")) {
                        triggered = true;
                        action->trigger();
                    }
            }));
        QVERIFY(triggered);
        QApplication::processEvents();

        QVERIFY(!editorOpen(table));
        QCOMPARE(table->item(rowOf(table, "chat"), 4)->checkState(), Qt::Unchecked);
        QCOMPARE(f.storedRules(), QStringList{"chat|0|0|0|High|0|0"});
    }

    // The user presses on beta's Block box; a tick moves another application
    // into beta's row before the button comes up. The click is beta's, and
    // the rows follow the tick once it is over.
    void dashboardClickAcrossATick() {
        RulesWindow f;
        f.w->showSystemRow = false;
        f.setApps({"alpha:5", "beta:3", "chat:1"});
        f.w->refreshDashboard();
        f.w->show();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        QTableWidget *table = f.w->appTable;
        const QPoint betaBlock = checkBoxCentre(table, rowOf(table, "beta"), 6);
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, betaBlock);
        f.setApps({"alpha:5", "chat:4", "beta:3"});
        f.w->refreshDashboard();
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, betaBlock);
        QCOMPARE(f.rule("beta"), QStringLiteral("0 0 1 Normal 0 0"));
        QCOMPARE(f.rule("chat"), QStringLiteral("none"));
        QTRY_COMPARE(columnZero(table), (QStringList{"alpha", "chat", "beta"}));
        QCOMPARE(table->item(rowOf(table, "beta"), 6)->checkState(), Qt::Checked);
    }

    // A press whose release never reaches the table (another program took
    // the pointer): the rebuild it held back still runs, also while paused.
    void pressWithoutRelease() {
        RulesWindow f;
        f.w->showSystemRow = false;
        f.setApps({"alpha:5", "beta:3"});
        f.w->refreshDashboard();
        f.w->show();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        f.w->setMonitoringPaused(true);
        f.w->appTablePress->setLongestHoldMs(200);
        QTableWidget *table = f.w->appTable;
        QTest::mousePress(table->viewport(), Qt::LeftButton, {},
                          cellCentre(table, rowOf(table, "beta"), 0));
        f.w->applyRuleAction(QStringLiteral("alpha"), QStringLiteral("block"));
        QCOMPARE(table->item(rowOf(table, "alpha"), 6)->checkState(), Qt::Unchecked);
        QTRY_COMPARE(table->item(rowOf(table, "alpha"), 6)->checkState(), Qt::Checked);
    }

    // A second press, after one whose release never came, holds the rebuild
    // back for its own whole time.
    void aSecondPressHoldsAsLong() {
        QTableWidget table(2, 1);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QElapsedTimer sinceSecondPress;
        qint64 rebuiltAfterMs = -1;
        auto *watch = new PressWatch(&table, [&] { rebuiltAfterMs = sinceSecondPress.elapsed(); });
        watch->setLongestHoldMs(1000);
        QTest::mousePress(table.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(watch->deferRebuild());
        QTest::qWait(500);
        QTest::mousePress(table.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        sinceSecondPress.start();
        QVERIFY(watch->deferRebuild());
        QTRY_VERIFY_WITH_TIMEOUT(rebuiltAfterMs >= 0, 5000);
        // A timer may come a little early, never half the hold.
        QVERIFY2(rebuiltAfterMs >= 900, qPrintable(QString::number(rebuiltAfterMs)));
    }

    // A limit is being typed for beta while an application starts whose name
    // sorts first (the table waits for the edit). A click on delta's Block box
    // ends the edit: it blocks delta, not the application moved into delta's
    // row by the table catching up.
    void clickThatEndsAnEdit() {
        RulesWindow f;
        QVERIFY(openRulesManager(f, {"alpha", "beta", "chat", "delta"}));
        QTableWidget *table = f.w->rulesTable;
        table->setCurrentCell(rowOf(table, "beta"), 5);
        QTest::keyClick(table, Qt::Key_F2);
        QPointer<QLineEdit> editor = table->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("500"));
        f.setApps({"aaa", "alpha", "beta", "chat", "delta"});
        f.w->refreshDashboard();
        QCOMPARE(rowOf(table, "delta"), 3);

        // The press commits the edit; the event loop runs on before the release.
        const QPoint deltaBlock = checkBoxCentre(table, rowOf(table, "delta"), 4);
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, deltaBlock);
        QApplication::processEvents();
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, deltaBlock);
        QCOMPARE(f.rule("beta"), QStringLiteral("0 0 0 Normal 500 0"));
        QCOMPARE(f.rule("delta"), QStringLiteral("0 0 1 Normal 0 0"));
        QCOMPARE(f.rule("chat"), QStringLiteral("none"));
        QTRY_COMPARE(columnZero(table), (QStringList{"aaa", "alpha", "beta", "chat", "delta"}));
        QVERIFY(!editorOpen(table));
    }
};

QTEST_MAIN(UnintendedEditsTest)
#include "test_unintended_edits.moc"
