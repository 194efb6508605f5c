// Store files that QSettings cannot read cleanly: each is told from a clean
// one, and what its lines still hold is read back through QSettings.

#include "app/store_salvage.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A store as QSettings writes it: settings in [General], the rules array in
// [rules], a quoted value with an escaped quote and a list.
const QByteArray cleanStore = "[General]\n"
                              "monthlyLimitBytes=5000\n"
                              "todayBytes=123\n"
                              "monthBytes=9876543210\n"
                              "packageUnit=MB\n"
                              "windowTitleText=\"a, \\\"b\\\"\"\n"
                              "countedInterfaces=eth0, wlan0\n"
                              "\n"
                              "[rules]\n"
                              "1\\app=firefox\n"
                              "1\\blocked=true\n"
                              "2\\app=curl\n"
                              "2\\dlKbps=30\n"
                              "size=2\n";

// Takes its bytes by value, so cleanStore itself stays as it is for the next row. Every occurrence
// of `from` is replaced, and text that does not contain it comes back unchanged, so a mistyped
// `from` would leave a clean store in a row that expects damage.
QByteArray replaced(QByteArray bytes, const QByteArray &from, const QByteArray &to) {
    return bytes.replace(from, to);
}

// Writes each UTF-16 code unit as two bytes in the order asked for: '[' (0x5b) becomes 5b 00
// little-endian and 00 5b big-endian. The mark, when wanted, goes first in the same byte order.
QByteArray utf16(const QByteArray &text, bool littleEndian, bool mark) {
    const QString s = QString::fromUtf8(text);
    QByteArray out = mark ? QByteArray(littleEndian ? "\xff\xfe" : "\xfe\xff", 2) : QByteArray();
    for (const QChar c : s) {
        const char low = char(c.unicode() & 0xff), high = char(c.unicode() >> 8);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

// Whole pieces are added until `size` is reached, so the result runs a little over: junk(1024)
// stops at 1030 bytes and returns 1031. The closing newline matters, as it lets the [General] that
// follows start on a line of its own.
QByteArray junk(int size) {
    QByteArray bytes;
    for (int i = 0; bytes.size() < size; ++i)
        bytes += i % 7 == 0 ? QByteArray("\x01\xfe junk [x\n") : QByteArray("garbage ");
    return bytes + '\n';
}

// What QSettings reads from `bytes`.
struct Read {
    bool ok;
    QStringList keys;
    QString today, month, unit, title, interfaces, apps;
};
// Each call writes to a new temporary folder, so QSettings has to parse these very bytes and
// cannot answer from a file it already knows. If the file cannot be opened, the result has `ok`
// false and no keys or values.
Read readWithQSettings(const QByteArray &bytes) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/store.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    // Closing flushes the buffered bytes; QSettings opens the path by itself and could otherwise
    // find the file empty or cut short.
    file.close();
    QSettings s(path, QSettings::IniFormat);
    Read read;
    read.keys = s.allKeys();
    read.ok = s.status() == QSettings::NoError;
    read.today = s.value("todayBytes").toString();
    read.month = s.value("monthBytes").toString();
    read.unit = s.value("packageUnit").toString();
    read.title = s.value("windowTitleText").toString();
    // Joined with a slash, the list "eth0, wlan0" gives "eth0/wlan0", while a value read as one
    // plain string would keep its comma and differ.
    read.interfaces = s.value("countedInterfaces").toStringList().join(QLatin1Char('/'));
    // A lost size reads as 0 and leaves `apps` empty. With the size kept but the second name lost,
    // the text would be "firefox " with a trailing space, so a missing rule still shows in the
    // comparison.
    const int size = s.value("rules/size").toInt();
    QStringList apps;
    for (int i = 1; i <= size; ++i)
        apps << s.value(QStringLiteral("rules/%1/app").arg(i)).toString();
    read.apps = apps.join(QLatin1Char(' '));
    return read;
}

} // namespace

// judgeStoreFile gets the raw bytes together with what QSettings made of them, its status and its
// keys. The first test passes both as QSettings gave them; the other two also pass a made-up
// status or key list, to reach verdicts that the bytes alone would not bring about.
class StoreSalvageTest : public QObject {
    Q_OBJECT

private slots:
    // Each file, whether it is judged damaged, the words of the reason, and
    // what the salvaged text then gives: the day's counter, the unit, the
    // rules (the others, month, title and interfaces, come back unchanged
    // wherever the unit does).
    void judgeAndSalvage_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("reason");
        // An empty unit means that its line is expected to be lost; judgeAndSalvage then also
        // skips the month, title and interfaces.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("apps");
        QTest::newRow("clean") << cleanStore << false << ""
                               << "MB"
                               << "firefox curl";
        QTest::newRow("a UTF-8 mark")
            << QByteArray("\xef\xbb\xbf") + cleanStore << true << "byte-order mark"
            << "MB"
            << "firefox curl";
        // Unknown sections and keys, and a [General] that appears a second time, do not count as
        // damage.
        QTest::newRow("another program's section and keys")
            << cleanStore + "[Other]\nx=1\n" + "\n[General]\nfutureKey=2\n"
            << false << ""
            << "MB"
            << "firefox curl";
        QTest::newRow("1 KB of junk before the first section")
            << junk(1024) + cleanStore << true << "lines that are not settings"
            << "MB"
            << "firefox curl";
        // The length 10 is three NUL bytes plus the seven characters of "[rules]". Without it the
        // literal would end at its first NUL, and the replacement would delete the header instead.
        QTest::newRow("three NUL bytes before [rules]")
            << replaced(cleanStore, "[rules]", QByteArray("\0\0\0[rules]", 10)) << true
            << "NUL bytes"
            << "MB"
            << "firefox curl";
        // With no closing quote the end of the value is unknown, so the unit is given up, while
        // the day's counter and the rules must survive.
        QTest::newRow("an unterminated quote")
            << replaced(cleanStore, "packageUnit=MB", "packageUnit=\"MB") << true
            << "quote that is never closed"
            << ""
            << "firefox curl";
        // The value ends in a single backslash, which in an INI file joins the next line to it.
        // The unit is therefore not trusted, although "MB" can still be seen.
        QTest::newRow("a line continued")
            << replaced(cleanStore, "packageUnit=MB", "packageUnit=MB\\") << true
            << "lines that are not settings"
            << ""
            << "firefox curl";
        // Lines under a damaged header are told by their keys.
        QTest::newRow("the rules' header cut short")
            << replaced(cleanStore, "[rules]", "[rul") << true << "lines that are not settings"
            << "MB"
            << "firefox curl";
        QTest::newRow("the first header cut short")
            << replaced(cleanStore, "[General]", "[Gen") << true << "lines that are not settings"
            << "MB"
            << "firefox curl";
        QTest::newRow("UTF-16 with its mark") << utf16(cleanStore, true, true) << true << "UTF-16"
                                              << "MB"
                                              << "firefox curl";
        // Without a mark only the bytes can tell the encoding. Every ASCII character here carries
        // a zero byte, yet the reason must name UTF-16 and not NUL bytes.
        QTest::newRow("UTF-16, big-endian, no mark")
            << utf16(cleanStore, false, false) << true << "UTF-16"
            << "MB"
            << "firefox curl";
        // A lone 0xe9 before a line end is not valid UTF-8. The salvaged name must hold the same
        // letter as UTF-8, c3 a9.
        QTest::newRow("Latin-1 text")
            << replaced(cleanStore, "firefox", "caf\xe9") << true << "not UTF-8"
            << "MB" << QString::fromUtf8("caf\xc3\xa9 curl");
    }
    void judgeAndSalvage() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, damaged);
        QFETCH(QString, reason);
        QFETCH(QString, unit);
        QFETCH(QString, apps);
        const Read asIs = readWithQSettings(bytes);
        const StoreJudgement judgement = judgeStoreFile(bytes, asIs.ok, asIs.keys);
        QCOMPARE(judgement.damaged, damaged);
        if (damaged)
            QVERIFY2(judgement.reason.contains(reason), qPrintable(judgement.reason));
        else
            QVERIFY(judgement.reason.isEmpty());

        if (!damaged) {
            QVERIFY(judgement.salvaged.isEmpty());
            return;
        }
        // The salvaged text goes through QSettings again, so the checks below see the values a
        // reader of the store would get, not merely similar text.
        const Read salvaged = readWithQSettings(judgement.salvaged);
        QCOMPARE(salvaged.today, QStringLiteral("123"));
        QCOMPARE(salvaged.unit, unit);
        QCOMPARE(salvaged.apps, apps);
        if (!unit.isEmpty()) {
            QCOMPARE(salvaged.month, QStringLiteral("9876543210"));
            QCOMPARE(salvaged.title, QStringLiteral("a, \"b\""));
            QCOMPARE(salvaged.interfaces, QStringLiteral("eth0/wlan0"));
        }
        // What was salvaged is itself a clean store.
        const StoreJudgement again = judgeStoreFile(judgement.salvaged, salvaged.ok, salvaged.keys);
        QVERIFY2(!again.damaged, qPrintable(again.reason));
        // Elements are counted, not lines: the four numbered lines under [rules] belong to
        // elements 1 and 2.
        QCOMPARE(judgement.ruleElements, apps.isEmpty() ? 0 : 2);
    }

    // Whatever QSettings itself writes is never judged damaged, and the
    // salvaged text gives back the same values: text that QSettings has to
    // quote or escape, as a setting, a rule's name and in a list.
    void whatQSettingsWritesIsClean_data() {
        QTest::addColumn<QString>("text");
        const QStringList texts = {"plain",
                                   "ends in a backslash\\",
                                   "\\",
                                   "\"quoted\"",
                                   "half \"quote",
                                   "a, b; c # d",
                                   "key=value",
                                   "[section]",
                                   "  spaced  ",
                                   "two\nlines\r\n",
                                   "tab\there",
                                   QString::fromUtf8("caf\xc3\xa9 \xe2\x80\xae"),
                                   "@Variant(x)",
                                   "%1 %U00e9",
                                   "",
                                   QString(QChar(0)) + "nul"};
        // Percent-encoding keeps row names printable and whole: a lone backslash is shown as %5C,
        // and the NUL, which would end a C string, as %00.
        for (const QString &text : texts)
            QTest::newRow(qPrintable(QString::fromLatin1(text.toUtf8().toPercentEncoding())))
                << text;
    }
    void whatQSettingsWritesIsClean() {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/store.conf");
        {
            // The inner scope matters: QSettings writes its pending values when it is destroyed,
            // and the file is read right after.
            QSettings s(path, QSettings::IniFormat);
            s.setValue("windowTitleText", text);
            s.setValue("countedInterfaces", QStringList{text, "eth0", text + "x"});
            s.setValue("todayBytes", 7);
            s.setValue("rules/1/app", text + "app");
            s.setValue("rules/1/priority", text);
            s.setValue("rules/size", 1);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QSettings written(path, QSettings::IniFormat);
        const StoreJudgement judgement =
            judgeStoreFile(bytes, written.status() == QSettings::NoError, written.allKeys());
        QVERIFY2(!judgement.damaged, qPrintable(judgement.reason + "\n" + bytes));
        // Had QSettings refused it, the lines would give the same values.
        const StoreJudgement refused = judgeStoreFile(bytes, false, written.allKeys());
        QVERIFY(refused.damaged);

        // Both read from files of their own: QSettings answers from what it
        // holds in memory for a file it wrote itself.
        auto parsed = [&](const QString &name, const QByteArray &content) {
            QFile out(dir.path() + QLatin1Char('/') + name);
            if (out.open(QIODevice::WriteOnly))
                out.write(content);
            out.close();
            // QSettings can be neither copied nor moved, so it is handed out through a pointer.
            return std::make_unique<QSettings>(out.fileName(), QSettings::IniFormat);
        };
        const auto original = parsed(QStringLiteral("original.conf"), bytes);
        const auto read = parsed(QStringLiteral("salvaged.conf"), refused.salvaged);
        // The reference is the original file parsed again, not the values set above, because an
        // INI file keeps no types: the number 7 comes back as the string "7".
        for (const char *key : {"windowTitleText", "countedInterfaces", "todayBytes", "rules/1/app",
                                "rules/1/priority", "rules/size"})
            QCOMPARE(read->value(key), original->value(key));
    }

    // QSettings read the file without an error, but without keys its lines
    // hold; or reported an error on a file whose lines all look right.
    void whatQSettingsLostOrRefused() {
        const Read read = readWithQSettings(cleanStore);
        QStringList fewer = read.keys;
        fewer.removeAll(QStringLiteral("rules/2/app"));
        fewer.removeAll(QStringLiteral("todayBytes"));
        const StoreJudgement lost = judgeStoreFile(cleanStore, true, fewer);
        QVERIFY(lost.damaged);
        QVERIFY2(lost.reason.contains("2 of its keys"), qPrintable(lost.reason));

        const StoreJudgement refused = judgeStoreFile(cleanStore, false, read.keys);
        QVERIFY(refused.damaged);
        QVERIFY(!refused.reason.isEmpty());
        // The six lines of [General]; the lines under [rules] are counted apart, as elements.
        QCOMPARE(refused.settingKeys, 6);
        QCOMPARE(refused.ruleElements, 2);
    }
};

QTEST_GUILESS_MAIN(StoreSalvageTest)
#include "test_store_salvage.moc"
