#pragma once

// The order of the Rules Manager's rows: by name, or by what each
// application carried in the current allowance period.

#include <QHash>
#include <QString>
#include <QStringList>

enum class RulesSortKey { Name, PeriodTotal };

struct RulesSort {
    RulesSortKey key = RulesSortKey::Name;
    // Name: A to Z when ascending. Period total: smallest first when
    // ascending.
    bool ascending = true;
};

// `names` in the order `sort` asks for. Names compare without regard to
// case; equal period totals go by name, A to Z, whichever way the totals
// run; names equal but for case keep the order they came in. A name
// missing from `periodBytes` counts as 0 bytes.
QStringList orderedRuleNames(const QStringList &names, const QHash<QString, quint64> &periodBytes,
                             const RulesSort &sort);
