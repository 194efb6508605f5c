#include "app/stored_rules.h"

#include "app/lossless_names.h"

#include <QSettings>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

const QString array = QStringLiteral("rules");

QString elementKey(int index, const char *field) {
    return QStringLiteral("rules/%1/%2").arg(index).arg(QLatin1String(field));
}

// The element numbers present in the store, ascending.
std::vector<int> presentElements(const RuleStoreAccess &store) {
    std::vector<int> present;
    for (const QString &group : store.childGroups(array)) {
        bool isNumber = false;
        const int index = group.toInt(&isNumber);
        if (isNumber && index > 0)
            present.push_back(index);
    }
    std::sort(present.begin(), present.end());
    return present;
}

} // namespace

QStringList storedRuleFields() {
    return {QStringLiteral("app"),     QStringLiteral("dlLimit"),  QStringLiteral("ulLimit"),
            QStringLiteral("blocked"), QStringLiteral("priority"), QStringLiteral("dlKbps"),
            QStringLiteral("ulKbps")};
}

QVariant SettingsRuleStore::value(const QString &key) const {
    return m_settings.value(key);
}

QStringList SettingsRuleStore::childGroups(const QString &group) const {
    m_settings.beginGroup(group);
    const QStringList groups = m_settings.childGroups();
    m_settings.endGroup();
    return groups;
}

void SettingsRuleStore::setValue(const QString &key, const QVariant &value) {
    m_settings.setValue(key, value);
}

void SettingsRuleStore::remove(const QString &key) {
    m_settings.remove(key);
}

void readRules(const RuleStoreAccess &store, QMap<QString, AppRule> &rules, int defaultKbps) {
    // The size is written after every element: a store cut short, or one
    // whose size line is damaged, has none, and its elements are still the
    // rules. A size that is there bounds them, as elements beyond it are
    // left over from a longer list.
    bool sized = false;
    int size = store.value(array + QStringLiteral("/size")).toInt(&sized);
    if (!sized)
        size = std::numeric_limits<int>::max();
    for (const int index : presentElements(store)) {
        if (index > size)
            break;
        const QString app = nameFromStored(store.value(elementKey(index, "app")));
        if (app.isEmpty())
            continue;
        auto read = [&](const char *field, const QVariant &fallback) {
            const QVariant v = store.value(elementKey(index, field));
            return v.isValid() ? v : fallback;
        };
        AppRule &rule = rules[app];
        rule.dlLimit = read("dlLimit", false).toBool();
        rule.ulLimit = read("ulLimit", false).toBool();
        rule.blocked = read("blocked", false).toBool();
        rule.priority = read("priority", QStringLiteral("Normal")).toString();
        rule.dlKbps = read("dlKbps", defaultKbps).toInt();
        rule.ulKbps = read("ulKbps", defaultKbps).toInt();
    }
}

void writeRules(RuleStoreAccess &store, const QMap<QString, AppRule> &rules) {
    int size = 0;
    for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
        const AppRule &rule = it.value();
        if (rule.isEmpty())
            continue;
        ++size;
        store.setValue(elementKey(size, "app"), storedName(it.key()));
        store.setValue(elementKey(size, "dlLimit"), rule.dlLimit);
        store.setValue(elementKey(size, "ulLimit"), rule.ulLimit);
        store.setValue(elementKey(size, "blocked"), rule.blocked);
        store.setValue(elementKey(size, "priority"), rule.priority);
        store.setValue(elementKey(size, "dlKbps"), rule.dlKbps);
        store.setValue(elementKey(size, "ulKbps"), rule.ulKbps);
    }
    store.setValue(array + QStringLiteral("/size"), size);
    for (const int index : presentElements(store)) {
        if (index > size)
            store.remove(QStringLiteral("rules/%1").arg(index));
    }
}
