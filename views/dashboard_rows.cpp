/*
 * Picks the applications to list in one pass over the census. Each one's rule, looked up by name,
 * is reduced to flags, and then the tab, filter and search tests must all pass. The result points
 * into `apps`, so it holds only while that vector lives and is not changed.
 */
#include "views/dashboard_rows.h"

#include <algorithm>

namespace {

// What the row tests need to know about one application's rule.
struct RuleFlags {
    bool hasRule = false;
    bool blocked = false;
    bool limited = false;
    bool highPriority = false;
};

RuleFlags flagsOf(const QMap<QString, AppRule> &rules, const QString &name) {
    RuleFlags flags;
    const auto it = rules.constFind(name);
    if (it == rules.cend())
        return flags;
    // A rule with only a priority does not count here: at "High" with no limit or block it passes
    // the High Priority filter but not the Rule List tab.
    flags.hasRule = it->dlLimit || it->ulLimit || it->blocked;
    flags.blocked = it->blocked;
    flags.limited = it->dlLimit || it->ulLimit;
    flags.highPriority = it->priority == QLatin1String("High");
    return flags;
}

bool passesTab(const QString &tab, const RuleFlags &flags) {
    if (tab == QLatin1String("Activity") || tab == QLatin1String("Application List") ||
        tab == QLatin1String("Filter List") || tab == QLatin1String("Network List") ||
        tab == QLatin1String("Priorities"))
        return true;
    if (tab == QLatin1String("Rule List"))
        return flags.hasRule;
    if (tab == QLatin1String("Blocker"))
        return flags.blocked;
    return false;
}

bool passesFilter(const QString &filter, const AppUsage &app, const RuleFlags &flags) {
    if (filter == QLatin1String("All"))
        return true;
    // Widened before adding, so that two large counts cannot wrap round to 0.
    if (filter == QLatin1String("Active"))
        return quint64(app.tcpCount) + app.udpCount > 0;
    if (filter == QLatin1String("Limited"))
        return flags.limited;
    if (filter == QLatin1String("Blocked"))
        return flags.blocked;
    if (filter == QLatin1String("High Priority"))
        return flags.highPriority;
    return false;
}

// The name matches ignoring case; failing that, the process id's digits do.
bool passesSearch(const QString &search, const AppUsage &app) {
    if (search.isEmpty())
        return true;
    if (app.name.indexOf(search, 0, Qt::CaseInsensitive) >= 0)
        return true;
    // A part of the number is enough: "12" finds process 4123.
    return QString::number(app.pid).contains(search, Qt::CaseSensitive);
}

} // namespace

QVector<const AppUsage *> dashboardRows(const QVector<AppUsage> &apps,
                                        const QMap<QString, AppRule> &rules, const QString &tab,
                                        const QString &filter, const QString &search, int maxRows) {
    QVector<const AppUsage *> kept;
    const int cap = std::max(maxRows, 0);
    for (const AppUsage &app : apps) {
        // Tested before the row is looked at, so a cap of 0, which a negative `maxRows` also
        // becomes, keeps none, and a full list ends the pass.
        if (kept.size() >= cap)
            break;
        const RuleFlags flags = flagsOf(rules, app.name);
        if (passesTab(tab, flags) && passesFilter(filter, app, flags) && passesSearch(search, app))
            kept.append(&app);
    }
    return kept;
}
