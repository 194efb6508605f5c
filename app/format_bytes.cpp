#include "app/records.h"

QString formatBytes(quint64 bytes) {
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    if (value < 1024.0)
        return QStringLiteral("%1 %2").arg(bytes).arg(QLatin1String(units[0]));
    int unit = 0;
    // The unit is chosen before rounding, so 1048575 bytes read "1024.0 KB".
    do {
        value *= 0.0009765625;
        ++unit;
    } while (value >= 1024.0 && unit < 4);
    // QString::number is locale independent: always a point as separator.
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}
