/*
 * Keeps the profile table and copies one row of it into the settings; saving them and updating the
 * window are left to the caller.
 */
#include "rules/profile_presets.h"

const QVector<ProfilePreset> &profilePresets() {
    // clang-format off
    static const QVector<ProfilePreset> presets = {
        {QStringLiteral("Balanced"), 1000, 5000,   100, false, false},
        {QStringLiteral("Gaming"),   500,  100000, 60,  true,  false},
        {QStringLiteral("Work"),     1000, 2500,   120, false, false},
        {QStringLiteral("Download"), 750,  50000,  160, true,  false},
        {QStringLiteral("Strict"),   500,  256,    80,  true,  true},
    };
    // clang-format on
    return presets;
}

QStringList profileNames() {
    QStringList names;
    for (const ProfilePreset &preset : profilePresets())
        names.append(preset.name);
    return names;
}

void applyProfilePreset(const QString &name, StoredSettings &values) {
    const QVector<ProfilePreset> &presets = profilePresets();
    // The fallback for an unknown name is the first row, so Balanced must stay first and the table
    // must not be empty.
    const ProfilePreset *preset = &presets.first();
    for (const ProfilePreset &candidate : presets)
        if (candidate.name == name)
            preset = &candidate;
    // Taken from the preset, not the argument, so an unknown name is never stored.
    values.currentProfile = preset->name;
    values.refreshIntervalMs = preset->refreshIntervalMs;
    values.defaultLimitKbps = preset->defaultLimitKbps;
    values.maxTableRows = preset->maxTableRows;
    values.compactMode = preset->compactMode;
    // Other presets leave the alert settings alone: going from Strict to Work keeps alerts on at
    // 70 and 90.
    if (preset->setsAlerts) {
        values.notificationsEnabled = true;
        values.notify80 = 70;
        values.notify95 = 90;
    }
}
