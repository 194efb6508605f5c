#include "app/sonderi_window.h"

#include <QCheckBox>

// Both toggles change the setting at once; applySettingsToUi then shows or
// hides the card and mirrors the state into the tray entry. Only the Control
// Center's check box is touched here, not the rest of its form.
void SonderiWindow::toggleMiniMonitor() {
    setMiniMonitorEnabled(!miniWidgetEnabled);
}

void SonderiWindow::setMiniMonitorEnabled(bool checked) {
    miniWidgetEnabled = checked;
    if (showMiniCheck)
        showMiniCheck->setChecked(miniWidgetEnabled);
    applySettingsToUi();
    saveSettings();
}
