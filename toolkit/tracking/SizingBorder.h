#pragma once

// The sizing border a window draws itself: which edges a point of the border
// band lies on, and the cursor that tells the user so.

#include <QPoint>
#include <QSize>
#include <Qt>

namespace ostrane::toolkit {

// Edges of a window grabbed for a resize.
enum ResizeEdge : unsigned {
  kEdgeLeft = 0x1,
  kEdgeTop = 0x2,
  kEdgeRight = 0x4,
  kEdgeBottom = 0x8,
};

struct SizingBorder {
  int width = 0;   // of the left and right bands
  int height = 0;  // of the top and bottom bands
  int corner = 0;  // how far along a side from a corner the band sizes both edges
};

// The edges (ResizeEdge bits) that `point` of a window of `size` lies on; 0
// inside the border or outside the window.
unsigned EdgesAt(QSize size, const QPoint& point, const SizingBorder& border);

// The cursor shown over those edges; the arrow when there are none.
Qt::CursorShape CursorForEdges(unsigned edges);

// The same edges in Qt's terms (for QWindow::startSystemResize).
Qt::Edges ToQtEdges(unsigned edges);

}  // namespace ostrane::toolkit
