#include "app/display_text.h"

#include "app/lossless_names.h"

#include <QStringList>

namespace {

const QChar firstStrongIsolate(0x2068);
const QChar popDirectionalIsolate(0x2069);
const QString ellipsis = QString(QChar(0x2026));

QString character(char32_t code) {
    if (!QChar::requiresSurrogates(code))
        return QString(QChar(char16_t(code)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(code)), QChar(QChar::lowSurrogate(code))};
    return QString(pair, 2);
}

QString hex(char32_t code, int width) {
    return QString::number(uint(code), 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// Characters that draw nothing of their own or move other text about: the C0
// and C1 controls, line and paragraph separators, and the format characters
// (bidirectional marks, embeddings, overrides and isolates, zero-width
// joiners and spaces, the byte order mark, tags).
bool mustBeSpelt(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate: // half of a pair that lost its partner
        return true;
    default:
        return false;
    }
}

QString spelt(char32_t code) {
    switch (code) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (code < 0x100)
        return QStringLiteral("\\x") + hex(code, 2);
    return QStringLiteral("<U+") + hex(code, 4) + QLatin1Char('>');
}

bool isRightToLeft(char32_t code) {
    switch (QChar::direction(code)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        return false;
    }
}

} // namespace

QString displayText(const QString &text, int maxLength) {
    // One piece per character of the result: a character as it is, or its
    // escape, so that cutting never splits a pair or an escape.
    QStringList pieces;
    pieces.reserve(text.size());
    bool rightToLeft = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t code = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(unit, text.at(++i));
        // A byte of a name that is not UTF-8, as the byte it is.
        if (const int byte = undecodedByte(unit); byte >= 0) {
            pieces.append(QStringLiteral("\\x") + hex(char32_t(byte), 2));
            continue;
        }
        if (mustBeSpelt(code)) {
            pieces.append(spelt(code));
            continue;
        }
        rightToLeft = rightToLeft || isRightToLeft(code);
        pieces.append(character(code));
    }

    if (maxLength > 0 && pieces.size() > maxLength) {
        const int keep = std::max(maxLength - 1, 0);
        const int head = (keep + 1) / 2;
        const int tail = keep - head;
        pieces = pieces.mid(0, head) + QStringList{ellipsis} + pieces.mid(pieces.size() - tail);
    }

    QString shown = pieces.join(QString());
    if (rightToLeft)
        shown = firstStrongIsolate + shown + popDirectionalIsolate;
    return shown;
}
