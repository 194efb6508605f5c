#pragma once

// The rules in the store: an array "rules" of elements 1..size, each with the
// application's name and its indicators. The name is stored as text, or as
// its bytes when it is not UTF-8 (app/lossless_names.h), so two such names
// keep two rules and a rule stored under a valid name by any version matches.
//
// Reading takes only the elements that exist, so a damaged or hostile size
// (2147483647) costs nothing; a store without a size (cut short before its
// last line) gives every element it holds. Writing puts the new elements
// over the old ones and the new size in place before any surplus old element
// is removed: in a store whose writes are not atomic (the Windows registry),
// a program killed halfway still leaves the rules, old or new, never none.

#include "app/records.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// What reading and writing the rules need of a store, keys being
// slash-separated paths as QSettings has them.
class RuleStoreAccess {
public:
    virtual ~RuleStoreAccess() = default;
    virtual QVariant value(const QString &key) const = 0;
    // The names of the groups directly below `group`.
    virtual QStringList childGroups(const QString &group) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
};

// A store through QSettings.
class SettingsRuleStore : public RuleStoreAccess {
public:
    explicit SettingsRuleStore(QSettings &settings) : m_settings(settings) {}
    QVariant value(const QString &key) const override;
    QStringList childGroups(const QString &group) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

private:
    QSettings &m_settings;
};

// The fields of a stored rule element, "app" first.
QStringList storedRuleFields();

// The stored rules, added to `rules` (a rule already there and not stored is
// kept); a limit without a stored value takes `defaultKbps`.
void readRules(const RuleStoreAccess &store, QMap<QString, AppRule> &rules, int defaultKbps);

// Stores every rule of `rules` that is not empty, in key order.
void writeRules(RuleStoreAccess &store, const QMap<QString, AppRule> &rules);
