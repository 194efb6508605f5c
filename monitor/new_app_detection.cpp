#include "app/display_text.h"
#include "app/sonderi_window.h"

void SonderiWindow::detectNewApps() {
    // One entry per executable name; std::set keeps QString's case-sensitive
    // code-unit order, so "Zoom" comes before "app".
    std::set<QString> current;
    for (const AppUsage &app : apps)
        if (!app.name.isEmpty())
            current.insert(app.name);

    // The first census of a run only learns what is already there.
    if (!knownAppsPrimed) {
        knownAppNames = std::move(current);
        knownAppsPrimed = true;
        return;
    }

    // Only the first new name of this tick is announced; the comparison is
    // with the previous tick only, so an app that comes back is new again.
    for (const QString &name : current) {
        if (knownAppNames.find(name) == knownAppNames.end()) {
            showToast(QStringLiteral("New network app: ") + displayText(name, toastNameLength));
            break;
        }
    }
    knownAppNames = std::move(current);
}
