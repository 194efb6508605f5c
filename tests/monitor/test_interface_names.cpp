// Interface names are bytes, and need not be UTF-8. Two names that decode to
// the same replacement text are two interfaces everywhere: in the reading,
// in the accounting baseline, in the counted set the user chose and where it
// is stored, and in the history's interface rows.
#include "app/lossless_names.h"
#include "app/settings_table.h"
#include "fixtures.h"
#include "history/history_store.h"
#include "monitor/counted_interfaces.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString named(const QByteArray &bytes) {
    return nameFromBytes(bytes);
}

const InterfaceCounters *find(const InterfaceTotals &reading, const QByteArray &bytes) {
    for (const InterfaceCounters &i : reading.interfaces)
        if (nameBytes(i.key) == bytes)
            return &i;
    return nullptr;
}

} // namespace

class InterfaceNamesTest : public QObject {
    Q_OBJECT

private slots:
    void twoInterfacesStayTwo_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("renamedTo"); // the second after the first reading
        QTest::newRow("same replacement text")
            << QByteArray("eth\xff") << QByteArray("eth\xfe") << QByteArray();
        QTest::newRow("overlong forms")
            << QByteArray("e\xc0\xaf") << QByteArray("e\xc1\xbf") << QByteArray();
        QTest::newRow("valid against invalid")
            << QByteArray("eth\xef\xbf\xbd") << QByteArray("eth\xff") << QByteArray();
        QTest::newRow("renamed between readings")
            << QByteArray("eth\xff") << QByteArray("eth\xfe") << QByteArray("eth\xfd");
        QTest::newRow("renamed to the other's replacement text")
            << QByteArray("eth\xef\xbf\xbd") << QByteArray("wl0") << QByteArray("eth\xfe");
    }
    // Counters far apart, so that one interface measured against the
    // other's baseline would count the gap at every tick.
    void twoInterfacesStayTwo() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, renamedTo);
        FakeSystem fake;
        fake.addInterface(named(first), 5'000'000, 1'000);
        fake.addInterface(named(second), 1'000, 7'000'000);
        const std::unique_ptr<NetworkSnapshotSource> source = fake.source();

        InterfaceTotals reading = source->readInterfaceTotals();
        QVERIFY(reading.ok);
        QCOMPARE(reading.interfaces.size(), 2);
        QVERIFY(find(reading, first) && find(reading, second));
        QCOMPARE(reading.rxBytes, 5'001'000ULL);

        QMap<QString, InterfaceSample> previous;
        accountInterfaceReading(previous, reading, {});
        QCOMPARE(previous.size(), 2);
        QByteArray secondNow = second;
        if (!renamedTo.isEmpty()) {
            fake.renameInterface(named(second), named(renamedTo));
            secondNow = renamedTo;
        }
        // No traffic for several ticks: nothing is counted.
        for (int tick = 0; tick < 4; ++tick) {
            const InterfaceReadingResult result =
                accountInterfaceReading(previous, source->readInterfaceTotals(), {});
            QCOMPARE(result.download, 0ULL);
            QCOMPARE(result.upload, 0ULL);
            QCOMPARE(result.interfaces.size(), 2);
        }
        // Traffic on one of them is that one's alone.
        fake.setCounters(named(secondNow), 1'300, 7'000'020);
        const InterfaceReadingResult result =
            accountInterfaceReading(previous, source->readInterfaceTotals(), {});
        QCOMPARE(result.download, 300ULL);
        QCOMPARE(result.upload, 20ULL);

        // A choice of one of them counts that one only.
        reading = source->readInterfaceTotals();
        const QStringList chosen{named(first)};
        QVERIFY(interfaceCounts(*find(reading, first), chosen));
        QVERIFY(!interfaceCounts(*find(reading, secondNow), chosen));
        const InterfaceReadingResult chosenResult =
            accountInterfaceReading(previous, reading, chosen);
        QCOMPARE(chosenResult.countedRxBytes, 5'000'000ULL);
    }

    // The chosen set goes to the store and comes back name for name; a set of
    // UTF-8 names is written as it always was.
    void chosenSetIsStored_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QByteArray>("line"); // as the store file holds it
        QTest::newRow("UTF-8 names")
            << QStringList{"eth0", "wlan0"} << QByteArray("countedInterfaces=eth0, wlan0");
        QTest::newRow("one name that is not UTF-8")
            << QStringList{named("eth\xff")}
            << QByteArray("countedInterfaces=@ByteArray(eth\\xff)");
        QTest::newRow("both of a colliding pair and a UTF-8 name")
            << QStringList{named("eth\xfe"), named("eth\xff"), "eth0"}
            << QByteArray("countedInterfaces=@ByteArray(eth\\xfe), @ByteArray(eth\\xff), eth0");
    }
    void chosenSetIsStored() {
        QFETCH(QStringList, chosen);
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString written = dir.filePath(QStringLiteral("written.ini"));
        {
            QSettings store(written, QSettings::IniFormat);
            StoredSettings values;
            values.countedInterfaces = chosen;
            writeSettings(store, values);
            store.sync();
        }
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains(line + '\n'), text.constData());
        // Read from a copy: QSettings keeps what it wrote in memory for the
        // same path, which would hide a lossy file.
        const QString copy = dir.filePath(QStringLiteral("copy.ini"));
        QVERIFY(QFile::copy(written, copy));
        const QSettings store(copy, QSettings::IniFormat);
        StoredSettings values;
        readSettings(store, values, QDate(2026, 3, 10));
        QCOMPARE(values.countedInterfaces, chosen);
    }

    void historyKeepsTheirRowsApart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        const QStringList names{named("eth\xff"), named("eth\xfe"),
                                QString::fromUtf8("eth\xef\xbf\xbd")};
        {
            HistoryStore store(path);
            QCOMPARE(store.open(), HistoryStore::OpenResult::Opened);
            QVector<HistoryAddition> rows;
            for (int i = 0; i < names.size(); ++i)
                rows.append({HistoryResolution::Day, 7, HistoryKind::Interface, names[i],
                             quint64(i + 1), 0});
            QVERIFY(store.add(rows, {}));
            QVERIFY(store.add(
                {{HistoryResolution::Day, 7, HistoryKind::Interface, names[0], 10, 0}}, {}));
        }
        HistoryStore again(path);
        QCOMPARE(again.open(), HistoryStore::OpenResult::Opened);
        QMap<QString, quint64> received;
        for (const HistoryNameTotal &total :
             again.nameTotals(HistoryResolution::Day, 0, 100, HistoryKind::Interface))
            received.insert(total.name, total.rx);
        const QMap<QString, quint64> expected{{names[0], 11}, {names[1], 2}, {names[2], 3}};
        QCOMPARE(received, expected);
    }
};

QTEST_GUILESS_MAIN(InterfaceNamesTest)
#include "test_interface_names.moc"
