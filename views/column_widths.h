#pragma once

// How a table's width is shared between its name column and the rest.

#include <QVector>

// The widths of the columns of a table `available` pixels wide, column 0
// being the name. The other columns get the widths they want when those fit
// beside `nameShare` of the table for the name (or beside what the name
// wants, when that is less); otherwise the `keptWhole` columns (the figures
// a user reads first) keep what they want as far as the room allows, and the
// widest of the rest are cut to an even share of what is left. The name
// takes the rest, so the widths add up to `available`. Nothing to share: the
// wanted widths.
QVector<int> fitColumnWidths(int available, const QVector<int> &wanted, double nameShare,
                             const QVector<int> &keptWhole = {});
