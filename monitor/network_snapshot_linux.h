#pragma once

// Linux only additions to the snapshot operations.

#include "monitor/network_snapshot.h"

#include <QString>

// The folder below which /proc and /sys are read. Defaults to "/"; tests and
// benchmarks point it at a generated tree.
void setSnapshotRoot(const QString &root);
QString snapshotRoot();
