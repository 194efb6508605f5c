/*
 * Collects the non-empty app names into a set and picks the first one missing from the previous
 * set.
 */
#include "monitor/new_apps.h"

NewAppCheck checkForNewApps(const std::set<QString> &known, bool primed,
                            const QVector<AppUsage> &apps) {
    NewAppCheck check;
    for (const AppUsage &app : apps)
        if (!app.name.isEmpty())
            check.names.insert(app.name);
    // The names are already filled in, so the caller can keep them as the baseline.
    if (!primed)
        return check;
    for (const QString &name : check.names) {
        if (known.find(name) == known.end()) {
            check.announce = name;
            break;
        }
    }
    return check;
}
