/*
 * Turns raw interface counters into traffic per reading, and words the result for display.
 * accountInterfaceReading asks interfaceCounts about each interface, subtracts the baseline held
 * in the caller's `previous` map and then replaces that map, so successive readings must come in
 * order with the same map. Its interface list is what countedInterfacesSummary takes, and
 * bytesPerSecond turns a byte amount into a rate. No state is kept here between calls.
 */
#include "monitor/counted_interfaces.h"

#include "app/display_text.h"

#include <algorithm>

QString interfaceKindName(InterfaceKind kind) {
    switch (kind) {
    case InterfaceKind::Loopback:
        return QStringLiteral("Loopback");
    case InterfaceKind::Ethernet:
        return QStringLiteral("Ethernet");
    case InterfaceKind::WiFi:
        return QStringLiteral("Wi-Fi");
    case InterfaceKind::MobileBroadband:
        return QStringLiteral("Mobile broadband");
    case InterfaceKind::PointToPoint:
        return QStringLiteral("PPP link");
    case InterfaceKind::Bridge:
        return QStringLiteral("Bridge");
    case InterfaceKind::Bond:
        return QStringLiteral("Bond");
    case InterfaceKind::Vlan:
        return QStringLiteral("VLAN");
    case InterfaceKind::TunTap:
        return QStringLiteral("TUN/TAP");
    case InterfaceKind::WireGuard:
        return QStringLiteral("WireGuard");
    case InterfaceKind::Tunnel:
        return QStringLiteral("Tunnel");
    case InterfaceKind::Virtual:
        return QStringLiteral("Virtual");
    case InterfaceKind::Capture:
        return QStringLiteral("Monitor mode");
    // Leaves the switch for the shared return, which also covers a value outside the enumerators.
    case InterfaceKind::Other:
        break;
    }
    return QStringLiteral("Other");
}

bool interfaceCounts(const InterfaceCounters &interface, const QStringList &chosen) {
    if (!interface.up)
        return false;
    // A non-empty choice replaces the automatic set rather than adding to it: with only "wg0"
    // chosen, "eth0" does not count even if it is marked automatic.
    return chosen.isEmpty() ? interface.countedAutomatically : chosen.contains(interface.name);
}

namespace {

// The subtraction is unsigned, so without the test a counter going from 900 to 100 would wrap to a
// number near 2^64.
quint64 grown(quint64 now, quint64 before) {
    return now >= before ? now - before : 0;
}

} // namespace

InterfaceReadingResult accountInterfaceReading(QMap<QString, InterfaceSample> &previous,
                                               const InterfaceTotals &reading,
                                               const QStringList &chosen) {
    InterfaceReadingResult result;
    if (!reading.ok)
        return result;
    // Built afresh so that an interface missing from this reading loses its baseline; if it
    // returns later, its first reading adds no traffic.
    QMap<QString, InterfaceSample> next;
    result.interfaces.reserve(reading.interfaces.size());
    for (const InterfaceCounters &now : reading.interfaces) {
        InterfaceTraffic traffic{now.key,
                                 now.name,
                                 now.kind,
                                 now.up,
                                 now.countedAutomatically,
                                 interfaceCounts(now, chosen)};
        const auto before = previous.constFind(now.key);
        if (before != previous.cend() && before->name == now.name) {
            traffic.rxBytes = grown(now.rxBytes, before->rxBytes);
            traffic.txBytes = grown(now.txBytes, before->txBytes);
            traffic.inTotals = traffic.counted && before->counted;
            if (traffic.inTotals) {
                result.download += traffic.rxBytes;
                result.upload += traffic.txBytes;
            }
        }
        // These sums take the absolute counters, so they need no baseline: an interface first seen
        // at 5000 received bytes adds 5000 here and nothing to `download`.
        if (traffic.counted) {
            result.countedRxBytes += now.rxBytes;
            result.countedTxBytes += now.txBytes;
        }
        // Uncounted interfaces are stored too, so one chosen later can show its traffic at once;
        // the stored flag keeps that first amount out of the totals.
        next.insert(now.key, {now.name, traffic.counted, now.rxBytes, now.txBytes});
        result.interfaces.append(std::move(traffic));
    }
    // Replaced only after the loop, because each lookup above needs the old baselines.
    previous = std::move(next);
    return result;
}

quint64 bytesPerSecond(quint64 bytes, qint64 intervalMs, qint64 fallbackMs) {
    if (intervalMs <= 0)
        intervalMs = fallbackMs > 0 ? fallbackMs : 1000;
    // For 2500 bytes in 2000 ms, the whole part gives 1 * 1000 and the remainder 500 * 1000 / 2000
    // = 250, together 1250 bytes per second.
    const auto ms = static_cast<quint64>(intervalMs);
    // Split so that bytes * 1000 cannot overflow.
    return bytes / ms * 1000 + bytes % ms * 1000 / ms;
}

QString countedByDefaultSentence() {
    return QStringLiteral(
        "By default the interfaces backed by hardware (Ethernet, Wi-Fi, mobile broadband) and "
        "modem links are counted, because bridges, container and virtual-machine links, VPN "
        "tunnels and VLANs carry the same bytes a second time.");
}

QString countedInterfacesSummary(const QVector<InterfaceTraffic> &interfaces,
                                 const QStringList &chosen) {
    QStringList names;
    if (chosen.isEmpty()) {
        for (const InterfaceTraffic &i : interfaces)
            if (i.counted)
                names.append(displayText(i.name));
    } else {
        // Walks the chosen names, not the interfaces, so that a name without an interface still
        // appears in the line.
        for (const QString &name : chosen) {
            const auto found =
                std::find_if(interfaces.cbegin(), interfaces.cend(),
                             [&](const InterfaceTraffic &i) { return i.name == name; });
            const QString shown = displayText(name);
            if (found == interfaces.cend())
                names.append(shown + QStringLiteral(" (absent)"));
            else
                names.append(found->up ? shown : shown + QStringLiteral(" (down)"));
        }
    }
    // Both values go into one arg() call, so a "%1" or "%2" inside an interface name is not taken
    // for a placeholder.
    return QStringLiteral("Counted interfaces (%1): %2")
        .arg(chosen.isEmpty() ? QStringLiteral("automatic") : QStringLiteral("chosen"),
             names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
}
