// Names decoded from bytes: every byte string gives one name and back, names
// that are UTF-8 are their usual text, and stored values stay readable by
// what older files hold.
#include "app/display_text.h"
#include "app/lossless_names.h"

#include <QTest>

// roundTrip() takes one name through decoding, encoding, display and storage. The other tests
// cover what a single name cannot show: that different bytes stay different names, how lists are
// stored, and how plain stored text is read.
class LosslessNamesTest : public QObject {
    Q_OBJECT

private slots:
    // `utf8` says whether the bytes are valid UTF-8, which decides the type the name is stored as;
    // `shown` has \xNN for each byte that could not be decoded.
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("eth0") << true << "eth0";
        QTest::newRow("two-byte character") << QByteArray("caf\xc3\xa9") << true << "café";
        QTest::newRow("beyond the first plane")
            << QByteArray("a\xf0\x9f\x98\x80") << true << QString::fromUtf8("a\xf0\x9f\x98\x80");
        // EF BF BD is the proper encoding of U+FFFD, so it must count as decoded text and not as
        // the trace of a failed decoding.
        QTest::newRow("a replacement character that is really there")
            << QByteArray("eth\xef\xbf\xbd") << true << QString::fromUtf8("eth\xef\xbf\xbd");
        QTest::newRow("a byte that starts nothing") << QByteArray("eth\xff") << false << "eth\\xFF";
        QTest::newRow("a cut sequence") << QByteArray("wl\xc3") << false << "wl\\xC3";
        // The literal is split because a hex escape takes in every hex digit that follows: "\x80b"
        // would be one escape, 0x80b.
        QTest::newRow("a lone continuation byte") << QByteArray("a\x80"
                                                                "b")
                                                  << false << "a\\x80b";
        // C0 AF would be "/" spread over two bytes; UTF-8 allows only the shortest form, so both
        // bytes stay undecoded.
        QTest::newRow("an overlong slash") << QByteArray("e\xc0\xaf") << false << "e\\xC0\\xAF";
        // ED B2 80 would decode to U+DC80, the very unit that stands for an undecoded byte 0x80,
        // and the way back would then give one byte instead of three.
        QTest::newRow("an encoded surrogate")
            << QByteArray("x\xed\xb2\x80") << false << "x\\xED\\xB2\\x80";
        // F4 90 80 80 works out as U+110000, one past the last code point.
        QTest::newRow("past U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << false << "\\xF4\\x90\\x80\\x80";
        // U+10080 is written with the low surrogate U+DC80, as is byte 0x80.
        QTest::newRow("a pair whose low half looks like a byte")
            << QByteArray("\xf0\x90\x82\x80\x80") << false
            << QString::fromUtf8("\xf0\x90\x82\x80") + "\\x80";
        QTest::newRow("valid and invalid mixed")
            << QByteArray("\xc3\xa9\xff\xc3\xa9") << false << "é\\xFFé";
    }
    void roundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        QFETCH(QString, shown);
        const QString name = nameFromBytes(bytes);
        QCOMPARE(nameBytes(name), bytes);
        QCOMPARE(holdsUndecodedBytes(name), !utf8);
        if (utf8)
            QCOMPARE(name, QString::fromUtf8(bytes));
        QCOMPARE(displayText(name), shown);
        // Stored and read back: text where it is UTF-8, as files always had it.
        const QVariant stored = storedName(name);
        QCOMPARE(stored.typeId(), utf8 ? QMetaType::QString : QMetaType::QByteArray);
        QCOMPARE(nameFromStored(stored), name);
    }

    // What decoding with replacement characters made one name stays two.
    void namesThatLookAlikeStayApart() {
        const QList<QByteArray> alike = {"eth\xff", "eth\xfe", "eth\xef\xbf\xbd", "eth\xc0",
                                         "eth\xed\xa0\x80"};
        QSet<QString> names;
        for (const QByteArray &bytes : alike)
            names.insert(nameFromBytes(bytes));
        // A set drops duplicates, so it reaches five only if no two of the byte strings give the
        // same name.
        QCOMPARE(names.size(), alike.size());
    }

    void storedLists_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("storedType");
        const QString ff = nameFromBytes(QByteArray("eth\xff"));
        QTest::newRow("none") << QStringList{} << int(QMetaType::QStringList);
        QTest::newRow("text only") << QStringList{"eth0", "wlan0"} << int(QMetaType::QStringList);
        QTest::newRow("one undecoded") << QStringList{ff} << int(QMetaType::QByteArray);
        // A QStringList can hold text only, so one undecoded name is enough to make the whole list
        // a QVariantList.
        QTest::newRow("mixed") << QStringList{"eth0", ff, nameFromBytes(QByteArray("eth\xfe"))}
                               << int(QMetaType::QVariantList);
    }
    void storedLists() {
        QFETCH(QStringList, names);
        QFETCH(int, storedType);
        const QVariant stored = storedNameList(names);
        QCOMPARE(stored.typeId(), storedType);
        QCOMPARE(nameListFromStored(stored), names);
    }

    void olderValuesRead() {
        QCOMPARE(nameFromStored(QStringLiteral("firefox")), QStringLiteral("firefox"));
        // QSettings' INI format writes a list of one as a plain value, which comes back as a
        // string; it must still read as a list.
        QCOMPARE(nameListFromStored(QStringLiteral("eth0")), QStringList{"eth0"});
        QCOMPARE(nameListFromStored(QStringList{"eth0", "wlan0"}), (QStringList{"eth0", "wlan0"}));
        // A key that is not in the store reads as an invalid QVariant and must give an empty name.
        QCOMPARE(nameFromStored(QVariant()), QString());
    }
};

QTEST_APPLESS_MAIN(LosslessNamesTest)
#include "test_lossless_names.moc"
