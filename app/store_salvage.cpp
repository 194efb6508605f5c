#include "app/store_salvage.h"

#include "app/settings_table.h"
#include "app/stored_rules.h"

#include <QByteArrayList>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace {

enum class Section { General, Rules, Other };

bool startsWith(const QByteArray &bytes, const char *prefix, int length) {
    return bytes.size() >= length && bytes.left(length) == QByteArray(prefix, length);
}

// A file in UTF-16 as UTF-8: by its byte-order mark, or by the zero bytes
// every other byte of ASCII text has in UTF-16.
bool fromUtf16(QByteArray &bytes) {
    bool little = startsWith(bytes, "\xff\xfe", 2);
    bool big = startsWith(bytes, "\xfe\xff", 2);
    if (!little && !big && bytes.size() >= 4) {
        little = bytes[0] != 0 && bytes[1] == 0 && bytes[2] != 0 && bytes[3] == 0;
        big = bytes[0] == 0 && bytes[1] != 0 && bytes[2] == 0 && bytes[3] != 0;
    }
    if (!little && !big)
        return false;
    QStringDecoder decode(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                          QStringDecoder::Flag::Stateless);
    bytes = QString(decode(bytes)).toUtf8();
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3);
    return true;
}

// Whether a value ends inside a quoted part (a backslash escapes the next
// character, as QSettings writes it).
bool quoteLeftOpen(const QByteArray &value) {
    bool open = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\')
            ++i;
        else if (value[i] == '"')
            open = !open;
    }
    return open;
}

// Whether a line ends in a backslash that escapes the line break ("\\\\" is
// an escaped backslash).
bool continues(const QByteArray &line) {
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// The key a line of `section` stands for ("rules/1/app"), or empty when it
// is not one this program writes.
QString ownKey(Section section, const QByteArray &key, const QSet<QString> &settingKeys) {
    const QString text = QString::fromLatin1(key);
    if (section == Section::General)
        return settingKeys.contains(text) ? text : QString();
    if (section != Section::Rules)
        return {};
    if (text == QLatin1String("size"))
        return QStringLiteral("rules/size");
    static const QRegularExpression element(QStringLiteral("^([1-9][0-9]{0,9})[\\\\/](%1)$")
                                                .arg(storedRuleFields().join(QLatin1Char('|'))));
    const QRegularExpressionMatch match = element.match(text);
    if (!match.hasMatch())
        return {};
    return QStringLiteral("rules/%1/%2").arg(match.captured(1), match.captured(2));
}

} // namespace

StoreJudgement judgeStoreFile(const QByteArray &bytes, bool readWithoutError,
                              const QStringList &keysRead) {
    StoreJudgement judgement;
    QStringList reasons;
    QByteArray text = bytes;
    if (fromUtf16(text))
        reasons << QStringLiteral("it is in UTF-16");
    else if (text.startsWith("\xef\xbb\xbf")) {
        reasons << QStringLiteral("it starts with a UTF-8 byte-order mark");
        text.remove(0, 3);
    }
    if (text.contains('\0')) {
        reasons << QStringLiteral("it holds NUL bytes");
        text.replace('\0', QByteArray());
    }

    QSet<QString> settingKeys;
    for (const SettingRow &row : settingsTable())
        settingKeys.insert(QLatin1String(settingKey(row)));

    Section section = Section::General;
    QByteArray general;
    QByteArray rules;
    QSet<QString> seen;
    QSet<QByteArray> elementsWithName;
    bool junk = false;
    bool openQuote = false;
    bool latin1 = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A line that is not UTF-8 is most likely Latin-1, from an editor.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(line);
        if (utf8.hasError()) {
            latin1 = true;
            line = QString::fromLatin1(line).toUtf8();
        }
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            if (!trimmed.endsWith(']')) {
                junk = true;
                section = Section::Other;
                continue;
            }
            const QByteArray name = trimmed.mid(1, trimmed.size() - 2);
            section = name == "General" ? Section::General
                      : name == "rules" ? Section::Rules
                                        : Section::Other;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // QSettings joins a line ending in an unpaired backslash with the
        // next one; it never writes one.
        if (equals <= 0 || continues(trimmed)) {
            junk = true;
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1);
        if (quoteLeftOpen(value)) {
            openQuote = true;
            continue;
        }
        const QString own = ownKey(section, key, settingKeys);
        if (own.isEmpty())
            continue;
        seen.insert(own);
        QByteArray &into = section == Section::General ? general : rules;
        into += key + '=' + value + '\n';
        if (own.endsWith(QLatin1String("/app")) && !value.trimmed().isEmpty())
            elementsWithName.insert(own.toLatin1());
    }
    if (latin1)
        reasons << QStringLiteral("it is not UTF-8 text");
    if (junk)
        reasons << QStringLiteral("it holds lines that are not settings");
    if (openQuote)
        reasons << QStringLiteral("it has a quote that is never closed");

    const QSet<QString> read(keysRead.cbegin(), keysRead.cend());
    int lost = 0;
    for (const QString &key : seen)
        if (!read.contains(key))
            ++lost;
    if (lost > 0)
        reasons << QStringLiteral("%1 of its keys could not be read").arg(lost);
    if (!readWithoutError && reasons.isEmpty())
        reasons << QStringLiteral("it is not a valid settings file");

    judgement.damaged = !reasons.isEmpty();
    judgement.reason = reasons.join(QStringLiteral(", "));
    judgement.salvaged = "[General]\n" + general + "\n[rules]\n" + rules;
    for (const QString &key : seen)
        if (!key.startsWith(QLatin1String("rules/")))
            ++judgement.settingKeys;
    judgement.ruleElements = int(elementsWithName.size());
    return judgement;
}
