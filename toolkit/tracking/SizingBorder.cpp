/*
 * Turns a point in a self-drawn border band into resize-edge bits, and those bits into a cursor
 * shape and into Qt::Edges. EdgesAt first rejects points outside the window or in its interior. It
 * then marks every edge the point lies within `corner` of, and finally narrows a point that sits
 * away from the side bands to the one side it lies on.
 */
#include "toolkit/tracking/SizingBorder.h"

#include <QRect>

namespace ostrane::toolkit {

unsigned EdgesAt(QSize size, const QPoint& point, const SizingBorder& border) {
  const QRect whole(QPoint(0, 0), size);
  // The interior left after removing the bands: points here resize nothing.
  const QRect inside = whole.adjusted(border.width, border.height, -border.width, -border.height);
  if (!whole.contains(point) || inside.contains(point)) return 0;
  unsigned edges = 0;
  if (point.x() < border.corner) edges |= kEdgeLeft;
  if (point.x() >= size.width() - border.corner) edges |= kEdgeRight;
  if (point.y() < border.corner) edges |= kEdgeTop;
  if (point.y() >= size.height() - border.corner) edges |= kEdgeBottom;
  // A point on a side, away from the corners, sizes that side only.
  if (point.x() >= border.width && point.x() < size.width() - border.width) edges &= kEdgeTop | kEdgeBottom;
  if (point.y() >= border.height && point.y() < size.height() - border.height) edges &= kEdgeLeft | kEdgeRight;
  return edges;
}

Qt::CursorShape CursorForEdges(unsigned edges) {
  const bool horz = edges & (kEdgeLeft | kEdgeRight);
  const bool vert = edges & (kEdgeTop | kEdgeBottom);
  if (horz && vert) {
    // Falling diagonal (\) for left+top and right+bottom. Left+top compares left with left, which
    // is true; right+top compares 0 with left, which is false, so it gets the rising diagonal.
    const bool falling = (edges & kEdgeLeft) == ((edges & kEdgeTop) ? kEdgeLeft : 0u);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  if (horz) return Qt::SizeHorCursor;
  if (vert) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

Qt::Edges ToQtEdges(unsigned edges) {
  // Starts empty, so 0 maps to no edges.
  Qt::Edges qt;
  if (edges & kEdgeLeft) qt |= Qt::LeftEdge;
  if (edges & kEdgeTop) qt |= Qt::TopEdge;
  if (edges & kEdgeRight) qt |= Qt::RightEdge;
  if (edges & kEdgeBottom) qt |= Qt::BottomEdge;
  return qt;
}

}  // namespace ostrane::toolkit
