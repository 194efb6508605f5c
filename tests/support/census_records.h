#pragma once

// Records of a census and rules, as a test puts them in place and reads them.

#include "app/records.h"

// One census record.
inline AppUsage censusRecord(const QString &name, quint32 pid, quint32 tcp = 1, quint32 udp = 0,
                             const QString &path = QString()) {
    AppUsage app;
    app.name = name;
    app.pid = pid;
    app.tcpCount = tcp;
    app.udpCount = udp;
    app.path = path;
    return app;
}

// A rule as "dlLimit ulLimit blocked priority dlKbps ulKbps" ("0 1 0 High 25
// 40"), or "none" for no rule: what tests compare a rule with.
inline QString ruleText(const AppRule *rule) {
    if (!rule)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(int(rule->dlLimit))
        .arg(int(rule->ulLimit))
        .arg(int(rule->blocked))
        .arg(rule->priority)
        .arg(rule->dlKbps)
        .arg(rule->ulKbps);
}
