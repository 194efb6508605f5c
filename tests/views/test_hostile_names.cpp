// Names any local user can give a process are shown on one line, control
// characters spelt out, everywhere a name appears; the rules still act on
// the name itself. A name is what the census made of the process's bytes:
// spaces around it, bytes that are not UTF-8 and the texts of the window's
// own rows are all a name like any other, and the This PC row is told apart
// by its role, not by its text.
#include "app/display_text.h"
#include "app/lossless_names.h"
#include "rules/rule_rows.h"
#include "window_harness.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// The dashboard rows that stand for `name`.
QList<int> rowsNamed(const QTableWidget *table, const QString &name) {
    QList<int> rows;
    for (int r = 0; r < table->rowCount(); ++r)
        if (rowAppName(table, r) == name)
            rows.append(r);
    return rows;
}

int machineRow(const QTableWidget *table) {
    for (int r = 0; r < table->rowCount(); ++r)
        if (isMachineRow(table, r))
            return r;
    return -1;
}

} // namespace

class HostileNamesTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> w;

    void open() {
        w.reset();
        w = std::make_unique<SonderiWindow>(fake->source());
        w->refreshTimer->stop();
        w->showSystemRow = true;
        w->apps = w->scanApplications();
        w->refreshDashboard();
    }

    QString details() const { return w->infoDetailsLabel->text(); }

protected:
    void tearDown() override { w.reset(); }

private slots:
    void shownSafely_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("right-to-left override") << QString("rtl") + QChar(0x202E) + "gnp.exe";
        QTest::newRow("newline and escape") << QString("two\nlines\x1b[2J");
        QTest::newRow("leading and trailing spaces") << QString("  spaced  ");
        QTest::newRow("very long") << QString(120, QLatin1Char('x')) + "-helper";
        QTest::newRow("not UTF-8") << nameFromBytes(QByteArray("bad\xff\xfe"));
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

    // A process under a hostile name next to a twin it must not be confused
    // with, from the census to a rule that survives a restart. The name is
    // the executable's file name, or the process name where no executable
    // can be read.
    void fromCensusToStoredRule_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("twin");
        QTest::addColumn<bool>("fromExe");
        QTest::newRow("spaces around") << QByteArray("  spaced  ") << QByteArray("spaced") << true;
        QTest::newRow("the machine row's text")
            << QByteArray("This PC") << QByteArray("this pc") << true;
        QTest::newRow("the overview's text")
            << QByteArray("System overview") << QByteArray("System overview ") << true;
        QTest::newRow("the no-match row's text")
            << QByteArray("No matching apps") << QByteArray("apps") << true;
        QTest::newRow("two names with the same replacement text")
            << QByteArray("app\xff") << QByteArray("app\xfe") << true;
        QTest::newRow("a real replacement character against a byte")
            << QByteArray("app\xef\xbf\xbd") << QByteArray("app\xff") << true;
        QTest::newRow("process names that are not UTF-8")
            << QByteArray("tool\xc3") << QByteArray("tool\xc4") << false;
        QTest::newRow("a process name with spaces")
            << QByteArray(" tool ") << QByteArray("tool") << false;
    }
    void fromCensusToStoredRule() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, twin);
        QFETCH(bool, fromExe);
        const QString app = nameFromBytes(name);
        const QString other = nameFromBytes(twin);
        const auto addProcess = [&](quint32 pid, const QString &processName, quint16 port) {
            fake->addProcess(pid, processName,
                             fromExe ? QStringLiteral("/opt/") + processName : QString());
            fake->addTcpOwned(pid, port);
        };
        addProcess(100, app, 4100);
        addProcess(200, other, 4200);
        fake->writeSocketTables();
        fake->addInterface("eth0", 0, 0);
        open();

        // The census names both exactly.
        QCOMPARE(w->apps.size(), 2);
        for (const AppUsage &record : w->apps)
            QCOMPARE(record.name, record.pid == 100 ? app : other);

        // One row each, apart from the machine row.
        const QList<int> rows = rowsNamed(w->appTable, app);
        QCOMPARE(rows.size(), 1);
        const int row = rows.first();
        QCOMPARE(rowsNamed(w->appTable, other).size(), 1);
        QCOMPARE(machineRow(w->appTable), 0);
        QVERIFY(row != 0);
        QCOMPARE(w->appTable->item(row, 0)->text(), QStringLiteral("  ") + displayText(app));

        // Selecting the row shows the process; the machine row shows the machine.
        w->appTable->setCurrentCell(row, 0);
        QCOMPARE(w->infoTitleLabel->text(), displayText(app, 40));
        QVERIFY2(details().startsWith(QStringLiteral("PID: 100\n")), qPrintable(details()));
        w->appTable->setCurrentCell(0, 0);
        QCOMPARE(w->infoTitleLabel->text(), QStringLiteral("This PC"));
        QVERIFY2(details().startsWith(QStringLiteral("PID: -\n")), qPrintable(details()));
        QVERIFY(details().contains(QStringLiteral("Counted interfaces")));

        // A rule for it, and for it alone.
        w->appTable->setCurrentCell(row, 0);
        QTest::mouseClick(w->toggleBlockButton, Qt::LeftButton);
        QCOMPARE(w->rules.keys(), QStringList{app});
        QVERIFY(w->rules.value(app).blocked);
        QVERIFY(details().endsWith(QStringLiteral("Blocked: Yes")) ||
                details().contains(QStringLiteral("Blocked: Yes\n")));
        w->appTable->setCurrentCell(0, 0);
        QVERIFY(details().contains(QStringLiteral("Blocked: No")));

        // Saved and loaded: the same rule under the same name.
        w->saveSettings();
        QFile store(settings->storePath());
        QVERIFY(store.open(QIODevice::ReadOnly));
        const QByteArray text = store.readAll();
        if (holdsUndecodedBytes(app))
            QVERIFY2(text.contains("app=@ByteArray("), text.constData());
        else
            QVERIFY2(!text.contains("@ByteArray"), text.constData());
        open();
        QCOMPARE(w->rules.keys(), QStringList{app});
        QVERIFY(w->rules.value(app).blocked);
        const int again = rowsNamed(w->appTable, app).value(0, -1);
        QVERIFY(again > 0);
        QCOMPARE(w->appTable->item(again, 6)->text(), QStringLiteral("On"));
        QCOMPARE(w->appTable->item(rowsNamed(w->appTable, other).value(0), 6)->text(),
                 QStringLiteral("Off"));
        QCOMPARE(w->appTable->item(0, 6)->text(), QStringLiteral("Off"));
    }
};

QTEST_MAIN(HostileNamesTest)
#include "test_hostile_names.moc"
