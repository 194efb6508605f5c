#include "views/column_widths.h"

#include <algorithm>
#include <cmath>

QVector<int> fitColumnWidths(int available, const QVector<int> &wanted, double nameShare,
                             const QVector<int> &keptWhole) {
    if (available <= 0 || wanted.isEmpty())
        return wanted;
    QVector<int> widths = wanted;
    // Names shorter than their share leave the rest of it to the others.
    const int nameMinimum = std::min(int(std::ceil(available * std::clamp(nameShare, 0.0, 1.0))),
                                     std::max(wanted[0], 0));
    int room = std::max(available - nameMinimum, 0);

    int othersGiven = 0;
    QVector<int> order;
    for (int column = 1; column < wanted.size(); ++column) {
        if (!keptWhole.contains(column)) {
            order.append(column);
            continue;
        }
        widths[column] = std::min(std::max(wanted[column], 0), room);
        room -= widths[column];
        othersGiven += widths[column];
    }

    // Of the rest, the narrowest columns are served first and keep their
    // whole contents; the room they leave is shared evenly by the wider
    // ones, so that a column of long texts is cut before a short one is.
    std::stable_sort(order.begin(), order.end(),
                     [&wanted](int a, int b) { return wanted[a] < wanted[b]; });
    for (int i = 0; i < order.size(); ++i) {
        const int column = order[i];
        const int share = room / int(order.size() - i);
        widths[column] = std::min(std::max(wanted[column], 0), share);
        room -= widths[column];
        othersGiven += widths[column];
    }
    widths[0] = available - othersGiven;
    return widths;
}
