#include "app/sonderi_window.h"

#include "app/store_lock.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString storeOrganization = QStringLiteral("Kelvo");
const QString storeApplication = QStringLiteral("Kelvo Network Monitor");

int readClamped(const QSettings &s, const char *key, int fallback, int low, int high) {
    return std::clamp(s.value(QLatin1String(key), fallback).toInt(), low, high);
}

} // namespace

void SonderiWindow::loadSettings() {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, storeOrganization, storeApplication);
    monthlyLimitBytes = s.value("monthlyLimitBytes", 107374182400ULL).toULongLong();
    renewalDay = readClamped(s, "renewalDay", 1, 1, 28);
    packageUnit = s.value("packageUnit", QStringLiteral("GB")).toString();
    startMinimized = s.value("startMinimized", false).toBool();
    closeToTray = s.value("closeToTray", true).toBool();
    pauseOnLaunch = s.value("pauseOnLaunch", false).toBool();
    notificationsEnabled = s.value("notificationsEnabled", true).toBool();
    notify80 = readClamped(s, "notify80", 80, 1, 99);
    notify95 = readClamped(s, "notify95", 95, 2, 100);
    compactMode = s.value("compactMode", false).toBool();
    showSystemRow = s.value("showSystemRow", true).toBool();
    rememberRules = s.value("rememberRules", true).toBool();
    miniWidgetEnabled = s.value("miniWidgetEnabled", false).toBool();
    currentProfile = s.value("currentProfile", QStringLiteral("Balanced")).toString();
    windowTitleText =
        s.value("windowTitleText", QStringLiteral("Kelvo Network Monitor")).toString();
    accentColor = s.value("accentColor", QStringLiteral("Green")).toString();
    refreshIntervalMs = readClamped(s, "refreshIntervalMs", 1000, 250, 10000);
    maxTableRows = readClamped(s, "maxTableRows", 100, 10, 1000);
    defaultLimitKbps = readClamped(s, "defaultLimitKbps", 5, 1, 100000);
    const QDate today = currentDate();
    dayKey = s.value("dayKey", today.toString(Qt::ISODate)).toString();
    monthKey = s.value("monthKey", allowancePeriodKey(today, renewalDay)).toString();
    todayBytes = s.value("todayBytes", 0).toULongLong();
    monthBytes = s.value("monthBytes", 0).toULongLong();

    const int count = s.beginReadArray("rules");
    for (int i = 0; i < count; ++i) {
        s.setArrayIndex(i);
        const QString app = s.value("app").toString();
        if (app.isEmpty())
            continue;
        AppRule &rule = rules[app];
        rule.dlLimit = s.value("dlLimit", false).toBool();
        rule.ulLimit = s.value("ulLimit", false).toBool();
        rule.blocked = s.value("blocked", false).toBool();
        rule.priority = s.value("priority", QStringLiteral("Normal")).toString();
        rule.dlKbps = s.value("dlKbps", defaultLimitKbps).toInt();
        rule.ulKbps = s.value("ulKbps", defaultLimitKbps).toInt();
    }
    s.endArray();
}

void SonderiWindow::saveSettings() {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, storeOrganization, storeApplication);
    // A lock left empty by a killed run would stall this save for up to 30 s.
    releaseAbandonedStoreLocks(s.fileName());
    s.setValue("monthlyLimitBytes", QVariant::fromValue<quint64>(monthlyLimitBytes));
    s.setValue("renewalDay", renewalDay);
    s.setValue("packageUnit", packageUnit);
    s.setValue("startMinimized", startMinimized);
    s.setValue("closeToTray", closeToTray);
    s.setValue("pauseOnLaunch", pauseOnLaunch);
    s.setValue("notificationsEnabled", notificationsEnabled);
    s.setValue("notify80", notify80);
    s.setValue("notify95", notify95);
    s.setValue("compactMode", compactMode);
    s.setValue("showSystemRow", showSystemRow);
    s.setValue("rememberRules", rememberRules);
    s.setValue("miniWidgetEnabled", miniWidgetEnabled);
    s.setValue("currentProfile", currentProfile);
    s.setValue("windowTitleText", windowTitleText);
    s.setValue("accentColor", accentColor);
    s.setValue("refreshIntervalMs", refreshIntervalMs);
    s.setValue("maxTableRows", maxTableRows);
    s.setValue("defaultLimitKbps", defaultLimitKbps);
    s.setValue("dayKey", dayKey);
    s.setValue("monthKey", monthKey);
    s.setValue("todayBytes", QVariant::fromValue<quint64>(todayBytes));
    s.setValue("monthBytes", QVariant::fromValue<quint64>(monthBytes));

    s.remove("rules");
    s.beginWriteArray("rules");
    // With "Remember rules" off the rules last only for the running session.
    if (rememberRules) {
        int index = 0;
        for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
            const AppRule &rule = it.value();
            if (rule.isEmpty())
                continue;
            s.setArrayIndex(index++);
            s.setValue("app", it.key());
            s.setValue("dlLimit", rule.dlLimit);
            s.setValue("ulLimit", rule.ulLimit);
            s.setValue("blocked", rule.blocked);
            s.setValue("priority", rule.priority);
            s.setValue("dlKbps", rule.dlKbps);
            s.setValue("ulKbps", rule.ulKbps);
        }
    }
    s.endArray();
}
