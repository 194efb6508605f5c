#include "history/usage_csv.h"

#include "app/lossless_names.h"

QString csvField(const QString &text) {
    QString field = text;
    // Application names are chosen by whoever starts a process. A spreadsheet
    // runs a cell that begins with one of these as a formula, so such a name
    // is kept as text by a leading apostrophe.
    if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
        field.prepend(QLatin1Char('\''));
    const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!quote)
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QByteArray csvDocument(const QVector<QStringList> &rows) {
    QString text;
    for (const QStringList &row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString &value : row)
            fields.push_back(csvField(value));
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    // A name that is not UTF-8 is written as the bytes it was made of, so
    // that two such names stay two in the file.
    return nameBytes(text);
}
