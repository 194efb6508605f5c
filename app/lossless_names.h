#pragma once

// Names the system hands over as bytes (interface names, process names and
// executable paths) need not be UTF-8. Decoding them with replacement
// characters would give two different names the same text, and so one key,
// one rule, one counted set. Here they are decoded losslessly instead: every
// byte that is not part of a well-formed UTF-8 sequence becomes the lone low
// surrogate U+DC80 + (byte - 0x80), a code unit that decoding valid UTF-8
// never produces. A name that is valid UTF-8 is exactly its usual text.
//
// Files cannot hold lone surrogates (QSettings and SQLite write them as
// replacement characters), so a name that holds undecoded bytes is stored
// as its bytes (a QByteArray: "@ByteArray(eth\xff)" in an INI file, a blob in
// SQLite) and every other name as its text, as stored files always had it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string_view>

// The name of these bytes: valid UTF-8 decoded, every other byte kept as
// its lone surrogate.
QString nameFromBytes(std::string_view bytes);
inline QString nameFromBytes(const QByteArray &bytes) {
    return nameFromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// The bytes a name stands for; nameBytes(nameFromBytes(b)) == b for any b. A
// lone surrogate that stands for no byte (not produced here) is written as
// the UTF-8 of U+FFFD.
QByteArray nameBytes(const QString &name);

// Whether the name holds a byte that is not UTF-8 (a lone U+DC80..U+DCFF).
bool holdsUndecodedBytes(const QString &name);

// The byte that a code unit stands for, or -1 when it is not such a unit.
inline int undecodedByte(QChar unit) {
    const char16_t u = unit.unicode();
    return u >= 0xDC80 && u <= 0xDCFF ? int(u - 0xDC00) : -1;
}

// A name as a stored value, and back: text where the name is valid UTF-8,
// its bytes otherwise. Reading takes text as it is (older files, valid
// names) and bytes through nameFromBytes.
QVariant storedName(const QString &name);
QString nameFromStored(const QVariant &stored);

// A list of names as a stored value: a plain string list when every name is
// text (as it always was), else a list whose undecoded names are bytes. A
// list of one is stored as that one value, since QSettings writes a
// one-element list as a single value.
QVariant storedNameList(const QStringList &names);
QStringList nameListFromStored(const QVariant &stored);
