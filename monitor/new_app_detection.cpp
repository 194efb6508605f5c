/*
 * Compares the current apps with the previous census, keeps the new one for the next call and
 * shows a toast when a name is to be announced.
 */
#include "app/display_text.h"
#include "app/sonderi_window.h"
#include "monitor/new_apps.h"

void SonderiWindow::detectNewApps() {
    NewAppCheck check = checkForNewApps(knownAppNames, knownAppsPrimed, apps);
    knownAppNames = std::move(check.names);
    knownAppsPrimed = true;
    if (!check.announce.isEmpty())
        showToast(QStringLiteral("New network app: ") +
                  displayText(check.announce, toastNameLength));
}
