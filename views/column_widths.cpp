#include "views/column_widths.h"

#include <algorithm>
#include <cmath>
#include <numeric>

QVector<int> fitColumnWidths(int available, const QVector<int> &wanted, double nameShare) {
    if (available <= 0 || wanted.isEmpty())
        return wanted;
    QVector<int> widths = wanted;
    // Names shorter than their share leave the rest of it to the others.
    const int nameMinimum = std::min(
        int(std::ceil(available * std::clamp(nameShare, 0.0, 1.0))), std::max(wanted[0], 0));
    int room = std::max(available - nameMinimum, 0);

    // The narrowest columns are served first and keep their whole contents;
    // the room they leave is shared evenly by the wider ones, so that a
    // column of long texts is cut before a short one is.
    QVector<int> order(wanted.size() - 1);
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&wanted](int a, int b) { return wanted[a] < wanted[b]; });
    int othersGiven = 0;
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
