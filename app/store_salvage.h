#pragma once

// A settings file that QSettings cannot read cleanly, and what can be read of
// it line by line.
//
// QSettings gives up on a few bad bytes, or reads on silently without some
// keys: junk before the first section, NUL bytes, an unterminated quote that
// swallows every line after it, a file in UTF-16. The program must then not
// start from the defaults and write them over the user's counters and rules.
// judgeStoreFile() tells such a file from a clean one and gathers, from the
// lines that read cleanly, the keys and rule elements this program writes.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct StoreJudgement {
    // The file cannot be read cleanly: QSettings reported an error, or lost
    // keys the file visibly holds, or the file is not what this program
    // writes (another encoding, NUL bytes, lines that are not settings).
    bool damaged = false;
    // What is wrong, for the user (empty when the file is clean).
    QString reason;
    // For a damaged file: the program's own keys from the lines that read
    // cleanly, as an INI text in the layout QSettings writes ([General] and
    // [rules]), and how many settings and rule elements (with an
    // application's name) it holds. Left empty for a clean file.
    QByteArray salvaged;
    int settingKeys = 0;
    int ruleElements = 0;
};

// Judges `bytes`, the store file, given whether QSettings read it without an
// error and the keys it read (QSettings::allKeys(), "rules/1/app" style).
StoreJudgement judgeStoreFile(const QByteArray &bytes, bool readWithoutError,
                              const QStringList &keysRead);
