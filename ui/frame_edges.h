#pragma once

// Resizing a window that has no system frame: which edges a point near its
// border grabs, and the geometry a drag of those edges gives where the
// desktop does not resize the window itself.

#include <QPoint>
#include <QRect>
#include <QSize>

// The edges of a window of `size` within `border` pixels of `pos` (window
// coordinates); none when `pos` lies further inside or outside the window.
Qt::Edges frameEdgesAt(const QSize &size, const QPoint &pos, int border);

// `start` with `edges` dragged by `delta`, no smaller than `minimum`; the
// edges opposite the dragged ones stay where they are.
QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta,
                      const QSize &minimum);

// The cursor shape that shows which edges a drag would move.
Qt::CursorShape frameEdgesCursor(Qt::Edges edges);
