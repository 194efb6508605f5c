#pragma once

// Comma-separated text as spreadsheets read it: fields holding a comma, a
// quote or a line break are quoted, quotes doubled; lines end in CRLF.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

QString csvField(const QString &text);
// UTF-8 text of the rows, the first of which is normally the header; a name
// that is not UTF-8 (app/lossless_names.h) as its own bytes.
QByteArray csvDocument(const QVector<QStringList> &rows);
