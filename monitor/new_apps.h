#pragma once

// Telling the applications that came up since the previous census.

#include "app/records.h"

#include <QString>
#include <QVector>

#include <set>

struct NewAppCheck {
    // The names of this census, to compare the next one with.
    std::set<QString> names;
    // The one name to announce; empty for none.
    QString announce;
};

// One entry per executable name; std::set keeps QString's case-sensitive
// code-unit order, so "Zoom" comes before "app". The first census of a run
// (`primed` false) only learns what is already there. After it, only the
// first new name in that order is announced; the comparison is with the
// previous census only, so an application that comes back is new again.
NewAppCheck checkForNewApps(const std::set<QString> &known, bool primed,
                            const QVector<AppUsage> &apps);
