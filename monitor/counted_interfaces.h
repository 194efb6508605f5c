#pragma once

// Which interfaces the machine's traffic is counted on, and what one reading
// adds. The counted set is either automatic (the interfaces the system marks
// as carrying metered traffic) or exactly the names the user chose.

#include "monitor/network_snapshot.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// "Ethernet", "Wi-Fi", "Bridge", ...
QString interfaceKindName(InterfaceKind kind);

// Whether an interface of a reading counts: with no names chosen the automatic
// set, otherwise exactly the chosen names (a name that matches no interface
// counts nothing). An interface that is down never counts.
bool interfaceCounts(const InterfaceCounters &interface, const QStringList &chosen);

// An interface as the previous reading left it.
struct InterfaceSample {
    QString name;
    bool counted = false;
    quint64 rxBytes = 0;
    quint64 txBytes = 0;
};

// One interface of the latest reading with what it carried since the
// previous one.
struct InterfaceTraffic {
    QString key;
    QString name;
    InterfaceKind kind = InterfaceKind::Other;
    bool up = false;
    bool countedAutomatically = false;
    bool counted = false;
    quint64 rxBytes = 0; // since the previous reading; 0 at a baseline
    quint64 txBytes = 0;
    // The bytes went to the download and upload totals: counted in this
    // reading and the previous one. An interface that has just started to
    // count shows its traffic but adds none, and the history takes only what
    // the totals took.
    bool inTotals = false;
};

struct InterfaceReadingResult {
    quint64 download = 0; // over the counted interfaces
    quint64 upload = 0;
    quint64 countedRxBytes = 0; // counter sums of the counted interfaces
    quint64 countedTxBytes = 0;
    QVector<InterfaceTraffic> interfaces;
};

// Accounts one reading against `previous` (keyed as the reading keys
// interfaces) and leaves `previous` at this reading. An interface counts bytes
// only when it counted in both readings under the same name: one that
// appears, is renamed or is newly chosen starts from a baseline, and a counter
// that went down counts 0. A failed reading counts nothing and keeps the last
// good baseline, so the next good reading does not count the interfaces'
// whole lifetime.
InterfaceReadingResult accountInterfaceReading(QMap<QString, InterfaceSample> &previous,
                                               const InterfaceTotals &reading,
                                               const QStringList &chosen);

// `bytes` moved in `intervalMs` as bytes per second, rounded down. An interval
// that is not positive falls back to `fallbackMs` (then to one second).
quint64 bytesPerSecond(quint64 bytes, qint64 intervalMs, qint64 fallbackMs);

// What is counted by default and why, in one sentence (Control Center, README).
QString countedByDefaultSentence();

// The counted set as one line for the system overview: "Counted interfaces
// (automatic): eth0, wlan0", with chosen names that are absent or down marked.
QString countedInterfacesSummary(const QVector<InterfaceTraffic> &interfaces,
                                 const QStringList &chosen);
