/*
 * Compares the interface counters and socket counts of two readings and reports quiet only when
 * all of them agree.
 */
#include "monitor/census_schedule.h"

bool quietSinceCensus(const InterfaceTotals &atCensus, const SocketCounts &socketsAtCensus,
                      const InterfaceTotals &now, const SocketCounts &socketsNow) {
    if (!atCensus.ok || !now.ok || !socketsAtCensus.available || socketsNow != socketsAtCensus)
        return false;
    if (atCensus.interfaces.size() != now.interfaces.size())
        return false;
    for (int i = 0; i < now.interfaces.size(); ++i) {
        const InterfaceCounters &before = atCensus.interfaces[i];
        const InterfaceCounters &after = now.interfaces[i];
        // Tests for equality, not growth, so a counter that went down also counts as movement.
        if (before.key != after.key || before.rxBytes != after.rxBytes ||
            before.txBytes != after.txBytes)
            return false;
    }
    return true;
}
