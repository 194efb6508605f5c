#include "rules/rule_actions.h"

#include "app/display_text.h"

#include <QStringList>

namespace {

QLatin1String onOff(bool on) {
    return QLatin1String(on ? "on" : "off");
}

} // namespace

QString applyRuleActionTo(QMap<QString, AppRule> &rules, const QString &name, const QString &action,
                          int defaultKbps) {
    static const QStringList knownActions{QStringLiteral("block"), QStringLiteral("dl"),
                                          QStringLiteral("ul"),    QStringLiteral("high"),
                                          QStringLiteral("low"),   QStringLiteral("normal"),
                                          QStringLiteral("reset")};
    if (!knownActions.contains(action))
        return {};

    // The notice shows the name as it may be displayed: on one line, cut in
    // the middle when long, so that what happened to it stays readable.
    const QString shown = displayText(name, toastNameLength);
    if (action == QLatin1String("reset")) {
        rules.remove(name);
        return QStringLiteral("Rule reset: ") + shown;
    }
    AppRule &rule = rules[name];
    // The multi-argument arg() fills all places in one pass, so a name that
    // itself contains "%1" or "%2" is shown as it is.
    if (action == QLatin1String("block")) {
        rule.blocked = !rule.blocked;
        return QStringLiteral("%1 %2").arg(shown, rule.blocked ? QStringLiteral("blocked")
                                                               : QStringLiteral("unblocked"));
    }
    if (action == QLatin1String("dl")) {
        setLimit(rule.dlLimit, rule.dlKbps, !rule.dlLimit, defaultKbps);
        return QStringLiteral("Download limit %1 for %2").arg(onOff(rule.dlLimit), shown);
    }
    if (action == QLatin1String("ul")) {
        setLimit(rule.ulLimit, rule.ulKbps, !rule.ulLimit, defaultKbps);
        return QStringLiteral("Upload limit %1 for %2").arg(onOff(rule.ulLimit), shown);
    }
    if (action == QLatin1String("high")) {
        rule.priority = QStringLiteral("High");
        return QStringLiteral("High priority: ") + shown;
    }
    if (action == QLatin1String("low")) {
        rule.priority = QStringLiteral("Low");
        return QStringLiteral("Low priority: ") + shown;
    }
    rule.priority = QStringLiteral("Normal");
    return QStringLiteral("Normal priority: ") + shown;
}
