#pragma once

// The profiles: named sets of settings a user applies in one step. The one
// list of them; the menus show it in this order.

#include "app/settings_table.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct ProfilePreset {
    QString name;
    int refreshIntervalMs;
    int defaultLimitKbps;
    int maxTableRows;
    bool compactMode;
    // Only "Strict" also switches the usage alerts on, at 70 % and 90 %.
    bool setsAlerts;
};

const QVector<ProfilePreset> &profilePresets();
QStringList profileNames();

// Makes `name` the current profile and sets what its preset sets. A name that
// is no profile applies "Balanced".
void applyProfilePreset(const QString &name, StoredSettings &values);
