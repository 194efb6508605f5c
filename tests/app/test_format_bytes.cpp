/*
 * Pins the text formatBytes gives: steps of 1024, one decimal from KB upward, TB as the last unit,
 * and a decimal point whatever the default locale.
 */
#include "app/records.h"

#include <QTest>

class FormatBytesTest : public QObject {
    Q_OBJECT
private slots:
    void formats_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << "0 B";
        QTest::newRow("largest plain bytes") << quint64(1023) << "1023 B";
        QTest::newRow("one KB") << quint64(1024) << "1.0 KB";
        QTest::newRow("one and a half KB") << quint64(1536) << "1.5 KB";
        // 1048575 / 1024 is about 1023.999: below 1024, so the unit stays KB, and only then is it
        // rounded to 1024.0.
        QTest::newRow("unit chosen before rounding") << quint64(1048575) << "1024.0 KB";
        QTest::newRow("one MB") << quint64(1048576) << "1.0 MB";
        QTest::newRow("100 GiB") << quint64(107374182400ULL) << "100.0 GB";
        QTest::newRow("no unit above TB") << (quint64(2048) << 40) << "2048.0 TB";
        // 2^64 - 1 bytes divided by 2^40 is just under 2^24, which rounds to 16777216.0.
        QTest::newRow("largest value") << ~quint64(0) << "16777216.0 TB";
    }
    void formats() {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatBytes(bytes), text);
    }
    void ignoresTheLocale() {
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(formatBytes(1536), QStringLiteral("1.5 KB"));
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_GUILESS_MAIN(FormatBytesTest)
#include "test_format_bytes.moc"
