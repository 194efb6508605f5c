/*
 * Answers whether two sets of readings or figures match, so that a tick can skip work that would
 * give the same result. quietSinceCensus builds on countersUnmoved and supplies the `quiet`
 * argument of CensusSchedule::due, while TableRefresh::due relies on the ShownFigures comparison.
 */
#include "monitor/census_schedule.h"

#include <algorithm>

bool quietSinceCensus(const InterfaceTotals &atCensus, const SocketCounts &socketsAtCensus,
                      const InterfaceTotals &now, const SocketCounts &socketsNow) {
    return socketsAtCensus.available && socketsNow == socketsAtCensus &&
           countersUnmoved(atCensus, now);
}

bool countersUnmoved(const InterfaceTotals &atCensus, const InterfaceTotals &now) {
    if (!atCensus.ok || !now.ok || atCensus.interfaces.size() != now.interfaces.size())
        return false;
    for (int i = 0; i < now.interfaces.size(); ++i) {
        const InterfaceCounters &before = atCensus.interfaces[i];
        const InterfaceCounters &after = now.interfaces[i];
        // Testing for a difference, not for growth, makes a counter that was reset to a lower
        // value count as movement too.
        if (before.key != after.key || before.rxBytes != after.rxBytes ||
            before.txBytes != after.txBytes)
            return false;
    }
    return true;
}

bool ShownFigures::operator==(const ShownFigures &o) const {
    // These byte fields are amounts since the previous reading, so two ticks that each carried 500
    // bytes match on them.
    const auto sameInterface = [](const InterfaceTraffic &a, const InterfaceTraffic &b) {
        return a.key == b.key && a.name == b.name && a.kind == b.kind && a.up == b.up &&
               a.countedAutomatically == b.countedAutomatically && a.counted == b.counted &&
               a.rxBytes == b.rxBytes && a.txBytes == b.txBytes;
    };
    // Given both end iterators, std::equal returns false for lists of different lengths instead of
    // reading past the shorter one.
    return sessionBytes == o.sessionBytes && todayBytes == o.todayBytes &&
           monthBytes == o.monthBytes && limitBytes == o.limitBytes &&
           downloadRate == o.downloadRate && uploadRate == o.uploadRate &&
           peakDownload == o.peakDownload && peakUpload == o.peakUpload && dayKey == o.dayKey &&
           statusHeld == o.statusHeld &&
           std::equal(interfaces.cbegin(), interfaces.cend(), o.interfaces.cbegin(),
                      o.interfaces.cend(), sameInterface);
}
