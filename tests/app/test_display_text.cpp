/*
 * Checks the text displayText makes of names that hold control, invisible, right-to-left or very
 * many characters. Qt Test runs shown() once for each row of shown_data(), comparing the result
 * with the expected text. Characters that are hard to see in source are built from their code
 * points by u().
 */
#include "app/display_text.h"

#include <QTest>

namespace {

// A QChar holds one UTF-16 unit, so a code point above U+FFFF becomes a pair: u(0x1F600) gives
// D83D DE00, a string of size 2.
QString u(char32_t code) {
    if (!QChar::requiresSurrogates(code))
        return QString(QChar(char16_t(code)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(code)), QChar(QChar::lowSurrogate(code))};
    return QString(pair, 2);
}

// The isolate pair keeps a right-to-left name from reordering the text around it.
const QString fsi = u(0x2068);
const QString pdi = u(0x2069);

} // namespace

class DisplayTextTest : public QObject {
    Q_OBJECT

private slots:
    void shown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain name") << "firefox-esr" << 0 << "firefox-esr";
        QTest::newRow("spaces and markup stay") << " <b>a</b> %1 " << 0 << " <b>a</b> %1 ";
        QTest::newRow("newline, return, tab") << "two\nlines\r\tx" << 0 << "two\\nlines\\r\\tx";
        QTest::newRow("escape and delete") << "a\x1b[31mb\x7f" << 0 << "a\\x1B[31mb\\x7F";
        QTest::newRow("C1 control") << "a" + u(0x85) + "b" << 0 << "a\\x85b";
        QTest::newRow("right-to-left override")
            << "rtl" + u(0x202E) + "gnp.exe" << 0 << "rtl<U+202E>gnp.exe";
        QTest::newRow("isolates and marks")
            << u(0x2066) + "a" + u(0x200F) + u(0x2069) << 0 << "<U+2066>a<U+200F><U+2069>";
        QTest::newRow("zero-width and byte order mark")
            << "a" + u(0x200B) + "b" + u(0xFEFF) << 0 << "a<U+200B>b<U+FEFF>";
        QTest::newRow("line separator") << "a" + u(0x2028) + "b" << 0 << "a<U+2028>b";
        QTest::newRow("right-to-left name is isolated")
            << u(0x05D0) + u(0x05D1) + ".exe" << 0 << fsi + u(0x05D0) + u(0x05D1) + ".exe" + pdi;
        QTest::newRow("character beyond the first plane stays")
            << "a" + u(0x1F600) << 0 << "a" + u(0x1F600);
        QTest::newRow("tag character beyond the first plane")
            << "a" + u(0xE0041) << 0 << "a<U+E0041>";
        // Nine places for 26 letters: the ellipsis takes one, which leaves four at each end.
        QTest::newRow("cut in the middle")
            << "abcdefghijklmnopqrstuvwxyz" << 9 << "abcd" + u(0x2026) + "wxyz";
        QTest::newRow("short enough is not cut") << "abcdefghi" << 9 << "abcdefghi";
        // Five places: "ab", the ellipsis, the newline's escape as one, and "j".
        QTest::newRow("an escape counts as one and is not cut")
            << "abcdefgh\nj" << 5 << "ab" + u(0x2026) + "\\nj";
        QTest::newRow("a pair counts as one and is not cut")
            << u(0x1F600) + u(0x1F600) + "cdefg" + u(0x1F600) << 3
            << u(0x1F600) + u(0x2026) + u(0x1F600);
    }
    void shown() {
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QFETCH(QString, shown);
        const QString result = displayText(text, maxLength);
        QCOMPARE(result, shown);
        // Asked of each row, whatever its expected text says.
        QVERIFY(!result.contains(QLatin1Char('\n')));
    }
};

QTEST_APPLESS_MAIN(DisplayTextTest)
#include "test_display_text.moc"
