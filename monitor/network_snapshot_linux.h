#pragma once

// Linux only: the folder below which /proc and /sys are read. Defaults to "/";
// tests and benchmarks point it at a generated tree.

#include <QString>

void setSnapshotRoot(const QString &root);
QString snapshotRoot();
