/*
 * Hit-testing turns a pointer position into a set of edges, and that set drives both the cursor
 * choice and the resize arithmetic. The functions keep no state, so a drag needs its starting
 * rectangle and the total movement since then, not the last step.
 */
#include "ui/frame_edges.h"

#include <algorithm>

Qt::Edges frameEdgesAt(const QSize &size, const QPoint &pos, int border) {
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return {};
    Qt::Edges edges;
    // Left is tested before right, so opposite edges are never returned together, even when the
    // window is narrower than two borders.
    if (pos.x() < border)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - border)
        edges |= Qt::RightEdge;
    if (pos.y() < border)
        edges |= Qt::TopEdge;
    else if (pos.y() >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta,
                      const QSize &minimum) {
    QRect next = start;
    // QRect::right() is left + width - 1, hence the + 1: with right 399 and minimum width 200,
    // left stops at 200.
    if (edges & Qt::LeftEdge)
        next.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        next.setRight(std::max(start.right() + delta.x(), start.left() - 1 + minimum.width()));
    if (edges & Qt::TopEdge)
        next.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        next.setBottom(std::max(start.bottom() + delta.y(), start.top() - 1 + minimum.height()));
    return next;
}

Qt::CursorShape frameEdgesCursor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) ||
                             edges == (Qt::RightEdge | Qt::BottomEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}
