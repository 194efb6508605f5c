#pragma once

// The census: which processes hold IPv4 and IPv6 sockets, and how many of
// each kind.

#include "app/records.h"
#include "monitor/network_snapshot.h"

#include <QVector>

// One record per process that holds at least one socket with a known owner,
// named after its executable (its path's file name; failing that, after a
// second try, its process name; failing that "PID <n>"). Most sockets first;
// equal counts by lower-cased name. `tcpRows`, when given, receives the TCP
// rows that were counted.
QVector<AppUsage> takeCensus(NetworkSnapshotSource &source,
                             QVector<TcpSocketRow> *tcpRows = nullptr);
