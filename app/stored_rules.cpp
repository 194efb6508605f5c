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

// Each field of a rule element besides "app", declared once, in the order
// they are written: reading, writing and storedRuleFields() walk this table.
// `set` takes the stored value, invalid when the element has none.
struct RuleField {
    const char *key;
    QVariant (*get)(const AppRule &rule);
    void (*set)(AppRule &rule, const QVariant &stored, int defaultKbps);
};

const RuleField ruleFields[] = {
    {"dlLimit", [](const AppRule &r) { return QVariant(r.dlLimit); },
     [](AppRule &r, const QVariant &v, int) { r.dlLimit = v.toBool(); }},
    {"ulLimit", [](const AppRule &r) { return QVariant(r.ulLimit); },
     [](AppRule &r, const QVariant &v, int) { r.ulLimit = v.toBool(); }},
    {"blocked", [](const AppRule &r) { return QVariant(r.blocked); },
     [](AppRule &r, const QVariant &v, int) { r.blocked = v.toBool(); }},
    {"priority", [](const AppRule &r) { return QVariant(r.priority); },
     [](AppRule &r, const QVariant &v, int) {
         r.priority = v.isValid() ? v.toString() : QStringLiteral("Normal");
     }},
    {"dlKbps", [](const AppRule &r) { return QVariant(r.dlKbps); },
     [](AppRule &r, const QVariant &v, int defaultKbps) {
         r.dlKbps = v.isValid() ? v.toInt() : defaultKbps;
     }},
    {"ulKbps", [](const AppRule &r) { return QVariant(r.ulKbps); },
     [](AppRule &r, const QVariant &v, int defaultKbps) {
         r.ulKbps = v.isValid() ? v.toInt() : defaultKbps;
     }},
};

} // namespace

QStringList storedRuleFields() {
    QStringList fields{QStringLiteral("app")};
    for (const RuleField &field : ruleFields)
        fields << QLatin1String(field.key);
    return fields;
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
        AppRule &rule = rules[app];
        for (const RuleField &field : ruleFields)
            field.set(rule, store.value(elementKey(index, field.key)), defaultKbps);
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
        for (const RuleField &field : ruleFields)
            store.setValue(elementKey(size, field.key), field.get(rule));
    }
    store.setValue(array + QStringLiteral("/size"), size);
    for (const int index : presentElements(store)) {
        if (index > size)
            store.remove(QStringLiteral("rules/%1").arg(index));
    }
}
