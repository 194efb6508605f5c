// The Control Center's counted-interfaces panel: what it lists, and the
// choice it makes and stores.

#include "app/lossless_names.h"
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Holds copies of the texts and states, so a test can keep one reading while later calls change
// the table. The field order matters: panelRows fills the struct by position.
struct PanelRow {
    QString name;
    QString kind;
    QString automatic;
    bool checked;
    bool enabled;
    QString download;
};

// Reads columns 0 to 4 as check box, name, kind, automatic and download. QTableWidget::item
// returns null for a cell without an item, so each row needs all five cells filled before this
// runs.
QVector<PanelRow> panelRows(const SonderiWindow &w) {
    QVector<PanelRow> rows;
    const QTableWidget *t = w.interfacesTable;
    for (int r = 0; r < t->rowCount(); ++r) {
        const QTableWidgetItem *count = t->item(r, 0);
        rows.append({t->item(r, 1)->text(), t->item(r, 2)->text(), t->item(r, 3)->text(),
                     count->checkState() == Qt::Checked, bool(count->flags() & Qt::ItemIsEnabled),
                     t->item(r, 4)->text()});
    }
    return rows;
}

// Finds the row by the text shown in column 1, so a name that is not valid UTF-8 has to be passed
// in its escaped form. A name without a row changes nothing and reports nothing. The state is set
// on the item directly, which works on a disabled row too, and nothing is stored until
// applyControlCenter runs.
void check(SonderiWindow &w, const QString &name, bool on) {
    for (int r = 0; r < w.interfacesTable->rowCount(); ++r)
        if (w.interfacesTable->item(r, 1)->text() == name)
            w.interfacesTable->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// Each test first lays out interfaces and, where needed, stored settings, then calls open(),
// because the window takes its stored choice when it is built. Ticks are called by hand, so a test
// decides which counter values each reading sees.
class CountedInterfacesPanelTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> w;
    // Fake monotonic time, moved on by 500 ms at each read. open() does not set it back, so time
    // keeps rising across a restart within a test.
    qint64 clockMs = 0;

    // Destroys the old window before building the next; plain assignment would construct the new
    // one while the old still existed on the same store. The timer is stopped so that no tick
    // comes between the steps of a test. Setting lastReadingMs to the fake time makes the first
    // tick measure from there instead of from the real clock.
    void open() {
        w.reset();
        w = std::make_unique<SonderiWindow>(fake->source());
        w->refreshTimer->stop();
        w->monotonicMs = [this] { return clockMs += 500; };
        w->lastReadingMs = clockMs;
    }

private slots:
    void listsEveryInterfaceWithItsRate() {
        fake->addInterface("eth0", 0, 0);
        fake->addVirtualInterface("docker0", 0, 0);
        fake->addInterface("wlan0", 0, 0, "down");
        open();
        // 1000 bytes in 500 ms are 2000 B/s, and 2000 / 1024 = 1.95, shown below as "2.0 KB/s".
        fake->setCounters("eth0", 1000, 0); // in half a second
        w->tick();
        QVERIFY(w->countAutomaticallyCheck->isChecked());
        const QVector<PanelRow> rows = panelRows(*w);
        QCOMPARE(rows.size(), 3);
        // docker0 comes first although eth0 was added first: rows are ordered by name.
        QCOMPARE(rows[0].name, QStringLiteral("docker0"));
        QCOMPARE(rows[0].kind, QStringLiteral("Virtual"));
        QCOMPARE(rows[0].automatic, QStringLiteral("No"));
        QVERIFY(!rows[0].checked);
        QCOMPARE(rows[1].name, QStringLiteral("eth0"));
        QCOMPARE(rows[1].kind, QStringLiteral("Ethernet"));
        QCOMPARE(rows[1].automatic, QStringLiteral("Yes"));
        QVERIFY(rows[1].checked);
        QCOMPARE(rows[1].download, QStringLiteral("2.0 KB/s"));
        QCOMPARE(rows[2].kind, QStringLiteral("Ethernet, down"));
        QVERIFY(!rows[2].checked);
        // The automatic set is shown, not edited.
        for (const PanelRow &row : rows)
            QVERIFY(!row.enabled);
    }

    void choosingARelayCountsOnlyIt() {
        fake->addInterface("eth0", 0, 0);
        fake->addVirtualInterface("docker0", 5000, 0);
        open();
        w->countAutomaticallyCheck->setChecked(false);
        // Leaving automatic starts from the automatic set, now editable.
        QVector<PanelRow> rows = panelRows(*w);
        QCOMPARE(rows.size(), 2);
        // rows[0] is docker0 and rows[1] is eth0. The check marks are still those of the automatic
        // set; only the enabled state has changed.
        QVERIFY(rows[1].checked && rows[1].enabled && !rows[0].checked && rows[0].enabled);
        check(*w, "docker0", true);
        check(*w, "eth0", false);
        fake->setCounters("eth0", 100, 0);
        w->tick(); // an unapplied choice changes nothing, and survives the tick
        // The 100 bytes are eth0's, still counted although its box is already cleared. docker0,
        // ticked but not applied, adds none of its 5000.
        QCOMPARE(w->monthBytes, 100ULL);
        QVERIFY(panelRows(*w)[0].checked);
        w->applyControlCenter();
        QCOMPARE(w->countedInterfaces, QStringList{"docker0"});
        QCOMPARE(kelvoStore().value("countedInterfaces").toStringList(), QStringList{"docker0"});
        // eth0's further 100 bytes must not be counted now. docker0's step from 5000 to 5300 must
        // not be either, since its first counted reading only sets the baseline. The next step,
        // 5300 to 5340, adds 40, and 100 + 40 = 140.
        fake->setCounters("eth0", 200, 0);
        fake->setCounters("docker0", 5300, 0);
        w->tick(); // docker0's baseline
        fake->setCounters("docker0", 5340, 0);
        w->tick();
        QCOMPARE(w->monthBytes, 140ULL);
    }

    void chosenInterfaceThatIsAbsentStaysChosen() {
        // Stored before open(), out of name order. A non-empty list is what makes the window start
        // with automatic switched off.
        kelvoStore().setValue("countedInterfaces", QStringList{"wwan0", "eth0"});
        fake->addInterface("eth0", 0, 0);
        open();
        QVERIFY(!w->countAutomaticallyCheck->isChecked());
        const QVector<PanelRow> rows = panelRows(*w);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].name, QStringLiteral("wwan0"));
        QCOMPARE(rows[1].kind, QStringLiteral("Not present"));
        QVERIFY(rows[1].checked);
        w->applyControlCenter();
        // Applying keeps the absent wwan0, and the list now follows the row order instead of the
        // stored order.
        QCOMPARE(w->countedInterfaces, QStringList({"eth0", "wwan0"}));
    }

    // Two names that decode to the same replacement text: two rows, and a
    // choice of one is that one, through the store and a restart.
    void namesThatAreNotUtf8StayApart() {
        const QString ff = nameFromBytes(QByteArray("eth\xff"));
        const QString fe = nameFromBytes(QByteArray("eth\xfe"));
        // The starting counters lie far apart, so taking one interface's reading for the other's
        // would show up as a huge jump in monthBytes.
        fake->addInterface(ff, 5'000'000, 0);
        fake->addInterface(fe, 1'000, 0);
        open();
        w->countAutomaticallyCheck->setChecked(false);
        QVector<PanelRow> rows = panelRows(*w);
        QCOMPARE(rows.size(), 2);
        // The table shows the undecodable byte as an escape, which keeps the two rows
        // distinguishable and gives check() a text to match.
        QCOMPARE(rows[0].name, QStringLiteral("eth\\xFE"));
        QCOMPARE(rows[1].name, QStringLiteral("eth\\xFF"));
        check(*w, "eth\\xFE", false);
        w->applyControlCenter();
        QCOMPARE(w->countedInterfaces, QStringList{ff});
        QFile store(settings->storePath());
        QVERIFY(store.open(QIODevice::ReadOnly));
        // Looks at the raw file, where the byte is written as an escape. The closing newline in
        // the pattern makes sure that no second name follows.
        QVERIFY(store.readAll().contains("countedInterfaces=@ByteArray(eth\\xff)\n"));
        for (int tick = 0; tick < 3; ++tick)
            w->tick();
        QCOMPARE(w->monthBytes, 0ULL);

        // Stands for a restart: the choice must come back from the store as the same raw name.
        open();
        QCOMPARE(w->countedInterfaces, QStringList{ff});
        rows = panelRows(*w);
        QVERIFY(!rows[0].checked && rows[1].checked);
        // Sets the baselines of the new window. After it the unchosen name grows by 700 and the
        // chosen one by 50, so a total of 50 proves which one is counted.
        w->tick();
        fake->setCounters(fe, 1'700, 0);
        fake->setCounters(ff, 5'000'050, 0);
        w->tick();
        QCOMPARE(w->monthBytes, 50ULL);
    }

    void choosingNothingIsAutomatic() {
        kelvoStore().setValue("countedInterfaces", QStringList{"eth0"});
        fake->addInterface("eth0", 0, 0);
        open();
        QCOMPARE(panelRows(*w).size(), 1);
        // Clears the only chosen box. An empty list means automatic, so applying it ticks the
        // automatic box again, and eth0's row is checked as a member of the automatic set.
        check(*w, "eth0", false);
        w->applyControlCenter();
        QVERIFY(w->countedInterfaces.isEmpty());
        QVERIFY(w->countAutomaticallyCheck->isChecked());
        QVERIFY(panelRows(*w)[0].checked);
    }

    // Leaving the automatic set to add one interface keeps the automatic
    // ones, a Wi-Fi that is down at the moment included: it counts once up.
    void leavingAutomaticKeepsAnInterfaceThatIsDown() {
        fake->addInterface("eth0", 0, 0);
        fake->addInterface("wlan0", 0, 0, "down");
        fake->addVirtualInterface("tun0", 0, 0);
        open();
        w->tick();
        w->countAutomaticallyCheck->setChecked(false);
        check(*w, "tun0", true);
        w->applyControlCenter();
        QCOMPARE(w->countedInterfaces, QStringList({"eth0", "tun0", "wlan0"}));
        // Brings the interface up by rewriting its state in the fake sysfs tree. Truncate matters,
        // as the longer "down" would otherwise leave characters behind "up".
        QFile state(fake->root() + "/sys/class/net/wlan0/operstate");
        QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write("up\n");
        state.close();
        w->tick(); // wlan0's baseline
        fake->setCounters("wlan0", 700, 0);
        w->tick();
        // eth0 and tun0 stay at 0, so all 700 bytes come from wlan0.
        QCOMPARE(w->monthBytes, 700ULL);
    }
};

QTEST_MAIN(CountedInterfacesPanelTest)
#include "test_counted_interfaces_panel.moc"
