#include "app/sonderi_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// The settings one profile writes; the alert fields only for "Strict".
struct ProfilePreset {
    int refreshIntervalMs;
    int defaultLimitKbps;
    int maxTableRows;
    bool compactMode;
    bool setsAlerts;
};

ProfilePreset presetFor(const QString &name) {
    if (name == QLatin1String("Gaming"))
        return {500, 100000, 60, true, false};
    if (name == QLatin1String("Work"))
        return {1000, 2500, 120, false, false};
    if (name == QLatin1String("Download"))
        return {750, 50000, 160, true, false};
    if (name == QLatin1String("Strict"))
        return {500, 256, 80, true, true};
    return {1000, 5000, 100, false, false}; // "Balanced", also for unknown names
}

bool isKnownProfile(const QString &name) {
    return name == QLatin1String("Balanced") || name == QLatin1String("Gaming") ||
           name == QLatin1String("Work") || name == QLatin1String("Download") ||
           name == QLatin1String("Strict");
}

void setNumber(QLineEdit *edit, int value) {
    if (edit)
        edit->setText(QString::number(value));
}

void setChecked(QCheckBox *check, bool checked) {
    if (check)
        check->setChecked(checked);
}

} // namespace

void SonderiWindow::applyProfile(const QString &name) {
    currentProfile = isKnownProfile(name) ? name : QStringLiteral("Balanced");

    const ProfilePreset preset = presetFor(currentProfile);
    refreshIntervalMs = preset.refreshIntervalMs;
    defaultLimitKbps = preset.defaultLimitKbps;
    maxTableRows = preset.maxTableRows;
    compactMode = preset.compactMode;
    if (preset.setsAlerts) {
        notificationsEnabled = true;
        notify80 = 70;
        notify95 = 90;
    }

    setNumber(refreshEdit, refreshIntervalMs);
    setNumber(limitKbpsEdit, defaultLimitKbps);
    setNumber(maxAppsEdit, maxTableRows);
    setChecked(compactRowsCheck, compactMode);
    setChecked(enableAlertsCheck, notificationsEnabled);
    setNumber(warningPercentEdit, notify80);
    setNumber(criticalPercentEdit, notify95);

    // Besides the timer, row height and table, this selects the profile in
    // both combo boxes; their handlers find it already current and do nothing.
    applySettingsToUi();
    saveSettings();
    updatePlanSummary();

    const QString message = QStringLiteral("Profile applied: ") + currentProfile;
    showStatus(message);
    showToast(message);
}
