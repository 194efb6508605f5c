/*
 * Sorts rule names by building one entry per name with its sort keys, sorting the entries, and
 * copying the names out in their new order.
 */
#include "rules/rules_order.h"

#include <QVector>

#include <algorithm>

QStringList orderedRuleNames(const QStringList &names, const QHash<QString, quint64> &periodBytes,
                             const RulesSort &sort) {
    struct Entry {
        QString lower;
        quint64 bytes;
        // Points into `names`, which outlives the entries, so sorting moves no strings of the
        // caller's.
        const QString *name;
    };
    // Lower-case and look up each name once, not per comparison.
    QVector<Entry> entries;
    entries.reserve(names.size());
    for (const QString &name : names)
        entries.append({name.toLower(), periodBytes.value(name, 0), &name});

    const bool byBytes = sort.key == RulesSortKey::PeriodTotal;
    const bool ascending = sort.ascending;
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (byBytes && a.bytes != b.bytes)
            return ascending ? a.bytes < b.bytes : a.bytes > b.bytes;
        if (byBytes || ascending)
            return a.lower < b.lower;
        // Swapping the operands, not negating the result, lets names equal but for case still
        // count as equal.
        return b.lower < a.lower;
    });

    QStringList ordered;
    ordered.reserve(entries.size());
    for (const Entry &entry : entries)
        ordered.append(*entry.name);
    return ordered;
}
