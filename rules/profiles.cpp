#include "app/sonderi_window.h"
#include "rules/profile_presets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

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
    applyProfilePreset(name, *this);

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
    updatePlanSummary();

    const QString message = QStringLiteral("Profile applied: ") + currentProfile;
    showStatus(message);
    showToast(message);
    saveSettings();
}
