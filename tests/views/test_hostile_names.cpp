// Names any local user can give a process are shown on one line, control
// characters spelt out, everywhere a name appears; the rules still act on
// the name itself.
#include "app/display_text.h"
#include "rules/rule_rows.h"
#include "window_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

class HostileNamesTest : public QObject {
    Q_OBJECT

private slots:
    void shownSafely_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("right-to-left override") << QString("rtl") + QChar(0x202E) + "gnp.exe";
        QTest::newRow("newline and escape") << QString("two\nlines\x1b[2J");
        QTest::newRow("leading and trailing spaces") << QString("  spaced  ");
        QTest::newRow("very long") << QString(120, QLatin1Char('x')) + "-helper";
    }
    void shownSafely() {
        QFETCH(QString, name);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        w.apps = {censusRecord("first", 10, 1)};
        w.detectNewApps();
        w.apps = {censusRecord("first", 10, 1), censusRecord(name, 20, 3)};
        w.detectNewApps();
        const QString toastName = displayText(name, toastNameLength);
        QCOMPARE(w.toastLabel->text(), QStringLiteral("New network app: ") + toastName);

        w.refreshDashboard();
        int row = -1;
        for (int r = 0; r < w.appTable->rowCount(); ++r)
            if (rowAppName(w.appTable, r) == name)
                row = r;
        QVERIFY(row >= 0);
        QCOMPARE(w.appTable->item(row, 0)->text(), QStringLiteral("  ") + displayText(name));
        QVERIFY(w.appTable->item(row, 0)->toolTip().contains(displayText(name).toHtmlEscaped()));
        w.appTable->setCurrentCell(row, 0);
        QCOMPARE(w.infoTitleLabel->text(), displayText(name, 40));

        QTest::mouseClick(w.toggleBlockButton, Qt::LeftButton);
        QVERIFY(w.rules.value(name).blocked);
        QCOMPARE(w.toastLabel->text(), QStringLiteral("Block enabled for ") + toastName);
        QVERIFY(toastName.size() <= toastNameLength + 2);
        w.applyRuleAction(name, QStringLiteral("block"));
        QCOMPARE(w.toastLabel->text(), toastName + QStringLiteral(" unblocked"));

        w.refreshRulesTable();
        bool listed = false;
        for (int r = 0; r < w.rulesTable->rowCount(); ++r)
            if (rowAppName(w.rulesTable, r) == name) {
                listed = true;
                QCOMPARE(w.rulesTable->item(r, 0)->text(), displayText(name));
            }
        QVERIFY(listed);
        for (const QLabel *label : {w.toastLabel, w.infoTitleLabel, w.topAppLabel})
            QVERIFY(!label->text().contains(QLatin1Char('\n')));
    }
};

QTEST_MAIN(HostileNamesTest)
#include "test_hostile_names.moc"
