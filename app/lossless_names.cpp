/*
 * Converts names between bytes and UTF-16 without losing a byte, and picks the form in which they
 * are stored. nameFromBytes walks its input with sequenceAt, which decodes one sequence or reports
 * 0, and in that case one byte becomes a lone low surrogate. nameBytes reverses this, using
 * appendUtf8 for real characters. The stored forms build on both: holdsUndecodedBytes chooses
 * between text and bytes, and the type of the QVariant tells the readers which way back to take.
 */
#include "app/lossless_names.h"

#include <QVariantList>

namespace {

constexpr char16_t firstEscape = 0xDC80;

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `bytes` (the
// table of well-formed sequences of the Unicode standard: no overlong forms,
// no surrogates, nothing past U+10FFFF) with its code point; 0 when the
// first byte starts none.
int sequenceAt(std::string_view bytes, char32_t &code) {
    // Reads without a bounds check, so `bytes` must not be empty; nameFromBytes calls in only
    // while bytes are left.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        // A second byte below A0 after E0 would be an overlong form, and one above 9F after ED a
        // surrogate.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, since a sequence cut off at the end of the name has no b(1) to
    // read.
    if (bytes.size() < std::size_t(length) || b(1) < low || b(1) > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!continuation(b(std::size_t(i))))
            return 0;
        // Each round adds six bits: for E2 82 AC the code goes from 2 to 0x82 to 0x20AC.
        code = (code << 6) | (b(std::size_t(i)) & 0x3F);
    }
    return length;
}

void appendUtf8(QByteArray &out, char32_t code) {
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

} // namespace

QString nameFromBytes(std::string_view bytes) {
    QString name;
    name.reserve(qsizetype(bytes.size()));
    while (!bytes.empty()) {
        char32_t code = 0;
        const int length = sequenceAt(bytes, code);
        if (length == 0) {
            // The byte is 0x80 or above here, as sequenceAt accepts every lower one; 0xFF gives
            // 0xDC80 + 0x7F = U+DCFF.
            name.append(
                QChar(char16_t(firstEscape + (static_cast<unsigned char>(bytes[0]) - 0x80))));
            // Drops just the one byte, so that a valid sequence right after it is still decoded.
            bytes.remove_prefix(1);
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
        } else {
            name.append(QChar(char16_t(code)));
        }
        bytes.remove_prefix(std::size_t(length));
    }
    return name;
}

QByteArray nameBytes(const QString &name) {
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar unit = name.at(i);
        // Pairs are tested before undecodedByte because their low half can lie in the same range:
        // U+1F480 is D83D DC80, and its second unit stands for no byte.
        if (unit.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, name.at(i + 1)));
            ++i;
        } else if (const int byte = undecodedByte(unit); byte >= 0) {
            out.append(char(byte));
        } else if (unit.isSurrogate()) {
            appendUtf8(out, QChar::ReplacementCharacter);
        } else {
            appendUtf8(out, unit.unicode());
        }
    }
    return out;
}

bool holdsUndecodedBytes(const QString &name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar unit = name.at(i);
        if (unit.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (undecodedByte(unit) >= 0)
            return true;
    }
    return false;
}

QVariant storedName(const QString &name) {
    return holdsUndecodedBytes(name) ? QVariant(nameBytes(name)) : QVariant(name);
}

QString nameFromStored(const QVariant &stored) {
    if (stored.typeId() == QMetaType::QByteArray)
        return nameFromBytes(stored.toByteArray());
    return stored.toString();
}

QVariant storedNameList(const QStringList &names) {
    bool bytes = false;
    for (const QString &name : names)
        bytes = bytes || holdsUndecodedBytes(name);
    if (!bytes)
        return names;
    // Comes back through the QByteArray case of nameListFromStored.
    if (names.size() == 1)
        return storedName(names.first());
    QVariantList list;
    list.reserve(names.size());
    for (const QString &name : names)
        list.append(storedName(name));
    return list;
}

QStringList nameListFromStored(const QVariant &stored) {
    switch (stored.typeId()) {
    case QMetaType::QByteArray:
        return {nameFromStored(stored)};
    case QMetaType::QVariantList: {
        QStringList names;
        for (const QVariant &element : stored.toList())
            names.append(nameFromStored(element));
        return names;
    }
    default:
        // Covers a plain string list and also a single string, which toStringList turns into a
        // list of one.
        return stored.toStringList();
    }
}
