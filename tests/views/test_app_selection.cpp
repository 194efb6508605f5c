// The dashboard's selection follows the application, not the row: the Info
// View and its three toggles act on the application they name, whatever the
// census does to the rows under them.
#include "rules/rule_rows.h"
#include "window_harness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

namespace {

// The stored rules, one "app|dlLimit|ulLimit|blocked|priority" each.
QStringList storedRules(const TempSettings &settings) {
    QSettings s(settings.storePath(), QSettings::IniFormat);
    QStringList out;
    const int count = s.beginReadArray(QStringLiteral("rules"));
    for (int i = 0; i < count; ++i) {
        s.setArrayIndex(i);
        out << QStringList{s.value("app").toString(), QString::number(s.value("dlLimit").toBool()),
                           QString::number(s.value("ulLimit").toBool()),
                           QString::number(s.value("blocked").toBool()),
                           s.value("priority").toString()}
                   .join(QLatin1Char('|'));
    }
    s.endArray();
    return out;
}

int rowNamed(const QTableWidget *table, const QString &name) {
    for (int row = 0; row < table->rowCount(); ++row)
        if (rowAppName(table, row) == name)
            return row;
    return -1;
}

// A left click on the Name cell of `name`'s row, as the user selects it.
void clickRow(SonderiWindow &w, const QString &name) {
    const int row = rowNamed(w.appTable, name);
    QVERIFY2(row >= 0, qPrintable(name));
    const QRect cell = w.appTable->visualRect(w.appTable->model()->index(row, 0));
    QTest::mouseClick(w.appTable->viewport(), Qt::LeftButton, {}, cell.center());
}

QString highlighted(const SonderiWindow &w) {
    const QModelIndexList rows = w.appTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return QStringLiteral("<none>");
    return rowAppName(w.appTable, rows.first().row());
}

} // namespace

class AppSelectionTest : public QObject {
    Q_OBJECT

    static bool open(WindowHarness<> &h) {
        h.window.show();
        return QTest::qWaitForWindowActive(&h.window);
    }

    // The window shown with "mail" (3 sockets) above "game" (1), the user
    // having clicked mail's row.
    static bool openWithMailSelected(WindowHarness<> &h) {
        if (!open(h))
            return false;
        SonderiWindow &w = h.window;
        w.apps = {censusRecord("mail", 10, 3), censusRecord("game", 20, 1)};
        w.refreshDashboard();
        clickRow(w, QStringLiteral("mail"));
        return w.infoTitleLabel->text() == QLatin1String("mail");
    }

private slots:
    // The census re-sorts under the selection: the highlight and the Info
    // View stay with the application, and each toggle acts on it alone.
    void resortKeepsTheApplication_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Toggle DL Limit") << "dl"
                                         << "mail|1|0|0|Normal";
        QTest::newRow("Toggle UL Limit") << "ul"
                                         << "mail|0|1|0|Normal";
        QTest::newRow("Toggle Block") << "block"
                                      << "mail|0|0|1|Normal";
    }
    void resortKeepsTheApplication() {
        QFETCH(QString, button);
        QFETCH(QString, stored);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(openWithMailSelected(h));

        // "game" opens more sockets and moves up into mail's row.
        w.apps = {censusRecord("game", 20, 5), censusRecord("mail", 10, 1)};
        w.refreshDashboard();
        QCOMPARE(rowNamed(w.appTable, QStringLiteral("game")), 1);
        QCOMPARE(highlighted(w), QStringLiteral("mail"));
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("mail"));

        QPushButton *toggle = button == QLatin1String("dl")   ? w.toggleDlLimitButton
                              : button == QLatin1String("ul") ? w.toggleUlLimitButton
                                                              : w.toggleBlockButton;
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(storedRules(h.settings), QStringList{stored});
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("mail"));
        QCOMPARE(highlighted(w), QStringLiteral("mail"));
    }

    // The selected process ends, or another process of the same name takes
    // its place: nothing else is highlighted, the Info View says so, and the
    // toggles change no rule.
    void selectedApplicationLeaves_data() {
        QTest::addColumn<QVector<AppUsage>>("after");
        QTest::addColumn<QString>("details");
        QTest::newRow("ended") << QVector<AppUsage>{censusRecord("game", 20, 1)}
                               << "PID: 10\nNo longer running.";
        QTest::newRow("same name, new process")
            << QVector<AppUsage>{censusRecord("game", 20, 1), censusRecord("mail", 11, 3)}
            << "PID: 10\nNo longer running.";
        QTest::newRow("no longer listed")
            << QVector<AppUsage>{censusRecord("game", 20, 1), censusRecord("mail", 10, 0)}
            << "PID: 10\nNo longer in this list.";
    }
    void selectedApplicationLeaves() {
        QFETCH(QVector<AppUsage>, after);
        QFETCH(QString, details);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(openWithMailSelected(h));
        // The Active filter lists only applications with sockets.
        if (QString(QTest::currentDataTag()) == QLatin1String("no longer listed"))
            w.dashboardFilter = QStringLiteral("Active");

        w.apps = after;
        w.refreshDashboard();
        QCOMPARE(highlighted(w), QStringLiteral("<none>"));
        QVERIFY(!w.appTable->currentIndex().isValid());
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("mail"));
        QCOMPARE(w.infoDetailsLabel->text(), details);

        QTest::mouseClick(w.toggleBlockButton, Qt::LeftButton);
        QVERIFY(w.rules.isEmpty());
        QCOMPARE(storedRules(h.settings), QStringList());
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Select an application row first."));

        // The same process back in the list is selected again.
        w.apps = {censusRecord("mail", 10, 3), censusRecord("game", 20, 1)};
        w.dashboardFilter = QStringLiteral("All");
        w.refreshDashboard();
        QCOMPARE(highlighted(w), QStringLiteral("mail"));
    }

    // A tab, filter or search change: the Info View follows the highlight,
    // which stays on the selected application while it is listed.
    void viewChangesFollowTheHighlight() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(open(h));
        w.apps = {censusRecord("mail", 10, 3), censusRecord("game", 20, 1),
                  censusRecord("gamebar", 30, 1)};
        w.refreshDashboard();
        clickRow(w, QStringLiteral("gamebar"));

        QTest::keyClicks(w.searchEdit, QStringLiteral("game"));
        QCOMPARE(highlighted(w), QStringLiteral("gamebar"));
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("gamebar"));

        w.searchEdit->setText(QStringLiteral("mail"));
        QCOMPARE(highlighted(w), QStringLiteral("<none>"));
        QCOMPARE(w.infoTitleLabel->text(), QStringLiteral("System overview"));
        QCOMPARE(w.infoDetailsLabel->text(),
                 QStringLiteral("Select an app to inspect its rules and connections."));
        QTest::mouseClick(w.toggleBlockButton, Qt::LeftButton);
        QVERIFY(w.rules.isEmpty());

        // The search cleared again: nothing was selected since, none is now.
        w.searchEdit->clear();
        QCOMPARE(highlighted(w), QStringLiteral("<none>"));
        clickRow(w, QStringLiteral("mail"));
        QTest::mouseClick(w.toggleDlLimitButton, Qt::LeftButton);
        QCOMPARE(storedRules(h.settings), QStringList{"mail|1|0|0|Normal"});
    }

    // The details of a newly selected application start at their first line.
    void newSelectionShowsTheFirstLine() {
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        QVERIFY(open(h));
        h.system.addProcess(10, QStringLiteral("mail"), QStringLiteral("/usr/bin/mail"));
        for (quint16 port = 7001; port <= 7005; ++port)
            h.system.addTcpOwned(10, port);
        h.system.writeSocketTables();
        w.apps = {censusRecord("mail", 10, 5, 0, QStringLiteral("/usr/bin/mail")),
                  censusRecord("game", 20, 1)};
        w.refreshDashboard();
        clickRow(w, QStringLiteral("mail"));
        QScrollBar *bar = w.infoDetailsScroll->verticalScrollBar();
        QTRY_VERIFY2(bar->maximum() > 0, "the details should need scrolling");
        bar->setValue(bar->maximum());
        clickRow(w, QStringLiteral("game"));
        QCOMPARE(bar->value(), 0);
    }
};

QTEST_MAIN(AppSelectionTest)
#include "test_app_selection.moc"
