#include "app/store_salvage.h"

#include "app/settings_table.h"
#include "app/stored_rules.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QStringDecoder>

#include <deque>
#include <vector>

namespace {

// Damaged: under a header that is cut short or garbled, whose lines are
// told ours by their keys alone (this program writes no other section).
enum class Section { General, Rules, Other, Damaged };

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
bool quoteLeftOpen(QByteArrayView value) {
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
bool continues(QByteArrayView line) {
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// The field of a rule element's key ("1\\app" or "1/app": "app"), or an
// empty view when `key` is not one. `key` is a line's bytes or a key that
// QSettings read.
template <typename View> View elementField(View key) {
    qsizetype digits = 0;
    while (digits < key.size() && digits < 10 && key[digits] >= '0' && key[digits] <= '9')
        ++digits;
    if (digits == 0 || key[0] == '0' || digits + 1 >= key.size() ||
        (key[digits] != '\\' && key[digits] != '/'))
        return {};
    const View field = key.sliced(digits + 1);
    static const QList<QByteArray> fields = [] {
        QList<QByteArray> names;
        for (const QString &name : storedRuleFields())
            names << name.toLatin1();
        return names;
    }();
    for (const QByteArray &name : fields)
        if (field == QLatin1String(name))
            return field;
    return {};
}

// A line of one of our keys.
struct OwnLine {
    Section section;
    QByteArrayView key;
    QByteArrayView line;
};

// The key of `own` as QSettings names it ("rules/1/app").
QString keyOf(const OwnLine &own) {
    const QString key = QString::fromLatin1(own.key);
    if (own.section == Section::General)
        return key;
    return QStringLiteral("rules/") + QString(key).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Whether QSettings' key `key` is one of ours.
bool isOwnKey(const QString &key, const QSet<QString> &settingKeys) {
    if (!key.startsWith(QLatin1String("rules/")))
        return settingKeys.contains(key);
    const QStringView rest = QStringView(key).sliced(6);
    return rest == QLatin1String("size") || !elementField(rest).isEmpty();
}

bool isAscii(QByteArrayView line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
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
    QSet<QByteArray> settingKeyBytes;
    for (const SettingRow &row : settingsTable()) {
        settingKeys.insert(QLatin1String(settingKey(row)));
        settingKeyBytes.insert(QByteArray(settingKey(row)));
    }

    Section section = Section::General;
    std::vector<OwnLine> own;
    std::deque<QByteArray> recoded; // lines taken as Latin-1, in UTF-8
    bool junk = false;
    bool openQuote = false;
    bool latin1 = false;
    const QByteArrayView all(text);
    for (qsizetype from = 0; from < all.size();) {
        qsizetype end = all.indexOf('\n', from);
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(from, end - from);
        from = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // A line that is not UTF-8 is most likely Latin-1, from an editor.
        if (!isAscii(line)) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8(line);
            if (utf8.hasError()) {
                latin1 = true;
                recoded.push_back(QString::fromLatin1(line).toUtf8());
                line = recoded.back();
            }
        }
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            if (!trimmed.endsWith(']')) {
                junk = true;
                section = Section::Damaged;
                continue;
            }
            const QByteArrayView name = trimmed.sliced(1, trimmed.size() - 2);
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
        const QByteArrayView key = line.first(equals).trimmed();
        if (quoteLeftOpen(line.sliced(equals + 1))) {
            openQuote = true;
            continue;
        }
        const bool ruleKey = key == "size" || !elementField(key).isEmpty();
        const bool settingKey = settingKeyBytes.contains(key.toByteArray());
        Section owner = section;
        if (section == Section::Damaged)
            owner = ruleKey ? Section::Rules : settingKey ? Section::General : Section::Other;
        const bool ours =
            owner == Section::General ? settingKey : owner == Section::Rules && ruleKey;
        if (ours)
            own.push_back({owner, key, line});
    }
    if (latin1)
        reasons << QStringLiteral("it is not UTF-8 text");
    if (junk)
        reasons << QStringLiteral("it holds lines that are not settings");
    if (openQuote)
        reasons << QStringLiteral("it has a quote that is never closed");

    // Keys of ours that the lines hold but QSettings did not give back. As
    // many of ours read as lines seen: none lost (the common case, without
    // building a set of every key).
    qsizetype ownRead = 0;
    for (const QString &key : keysRead)
        if (isOwnKey(key, settingKeys))
            ++ownRead;
    if (ownRead != qsizetype(own.size())) {
        QSet<QString> read;
        for (const QString &key : keysRead)
            read.insert(key);
        QSet<QString> lost;
        for (const OwnLine &line : own)
            if (const QString key = keyOf(line); !read.contains(key))
                lost.insert(key);
        if (!lost.isEmpty())
            reasons << QStringLiteral("%1 of its keys could not be read").arg(lost.size());
    }
    if (!readWithoutError && reasons.isEmpty())
        reasons << QStringLiteral("it is not a valid settings file");

    judgement.damaged = !reasons.isEmpty();
    judgement.reason = reasons.join(QStringLiteral(", "));
    if (!judgement.damaged)
        return judgement;
    QByteArray general = "[General]\n";
    QByteArray rules = "\n[rules]\n";
    for (const OwnLine &line : own) {
        if (line.section == Section::General) {
            ++judgement.settingKeys;
            general += line.line;
            general += '\n';
        } else {
            if (elementField(line.key) == QLatin1String("app") &&
                !line.line.sliced(line.line.indexOf('=') + 1).trimmed().isEmpty())
                ++judgement.ruleElements;
            rules += line.line;
            rules += '\n';
        }
    }
    judgement.salvaged = general + rules;
    return judgement;
}
