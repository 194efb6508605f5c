#pragma once

// Linux only additions to the snapshot operations.

#include "monitor/network_snapshot.h"

#include <QString>

// The folder below which /proc and /sys are read. Defaults to "/"; tests and
// benchmarks point it at a generated tree.
void setSnapshotRoot(const QString &root);
QString snapshotRoot();

// Both socket tables, as readTcpTable() and readUdpTable() give them, with one
// walk over the processes' descriptors for the two instead of one each: the
// walk is most of the cost of a table read. Either pointer may be null.
void readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp);
