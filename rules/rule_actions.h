#pragma once

// The actions a user takes on one application's rule, on the rule store alone.

#include "app/records.h"

#include <QMap>
#include <QString>

// Applies `action` to the rule of `name` in `rules` and returns the notice
// that tells what happened: "block" toggles the block, "dl" / "ul" toggle a
// limit (taking `defaultKbps` when it has no value of its own), "high",
// "low" and "normal" set the priority, "reset" removes the rule. Any other
// word changes nothing, leaves no rule behind and returns an empty notice.
QString applyRuleActionTo(QMap<QString, AppRule> &rules, const QString &name, const QString &action,
                          int defaultKbps);
