/*
 * Opens a cell editor in a real window, on the rules page or the dashboard, types into it and
 * destroys the window with the edit still pending; the test passes if the program survives.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

class WindowLifecycleTest : public QObject {
    Q_OBJECT

private slots:
    // Destroying the window while a cell editor is open commits the typed text
    // from inside the base destructor; no handler may act on the dying window.
    void destroyWithAnOpenCellEditor_data() {
        QTest::addColumn<bool>("rulesPage");
        QTest::newRow("rules table") << true;
        QTest::newRow("dashboard table") << false;
    }
    void destroyWithAnOpenCellEditor() {
        QFETCH(bool, rulesPage);
        // Declared before the window so that it is destroyed after it, even when a failed check
        // returns early.
        TestEnvironment env;
        auto w = std::make_unique<SonderiWindow>(env.system.source());
        // Waiting for activation below runs the event loop, where a timeout could otherwise
        // refresh the window in the middle of the test.
        w->refreshTimer->stop();
        w->apps = {AppUsage{"app.exe", "/usr/bin/app.exe", 42, 2, 1}};
        w->refreshDashboard();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTableWidget *table = rulesPage ? w->rulesTable : w->appTable;
        if (rulesPage)
            w->showRulesPage();
        QVERIFY(table);
        const int column = rulesPage ? 5 : 3;
        const int row = rulesPage ? 0 : 1;
        QVERIFY(table->item(row, column));
        table->setCurrentCell(row, column);
        table->editItem(table->item(row, column));
        auto *editor = table->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("777"));
        w.reset(); // must not crash
        QVERIFY(!w);
    }
};

// Widgets need a full QApplication, which the guiless main does not create.
QTEST_MAIN(WindowLifecycleTest)
#include "test_window_lifecycle.moc"
