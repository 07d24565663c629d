/*
 * Watches a frameless window's mouse events through an event filter. Moves over the edge band set
 * the sizing cursor, and a left press there asks for a system resize. When that is refused, the
 * filter resizes the window itself, from the press's global point and the starting geometry, until
 * the button is released.
 */
#include "toolkit/frame/FrameSizingBorder.h"

#include "platform/gui/SystemColors.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ostrane::toolkit {

using gui::GetSystemMetrics;

FrameSizingBorder::FrameSizingBorder(QWidget* window) : QObject(window), window_(window) {
  window_->installEventFilter(this);
}

void FrameSizingBorder::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // Pointer moves over the band change the cursor without a button held.
  if (enabled) window_->setMouseTracking(true);
  // Clears any sizing cursor left from before; while disabled, EdgesAt returns 0, so no cursor is
  // set again.
  ShowCursorFor(0);
}

unsigned FrameSizingBorder::EdgesAt(const QPoint& point) const {
  if (!enabled_ || window_->isMaximized() || window_->isFullScreen()) return 0;
  const int cx = GetSystemMetrics(gui::SM_CXFRAME);
  const int cy = GetSystemMetrics(gui::SM_CYFRAME);
  // Within a caption button's width of a corner, the band sizes both edges there.
  return toolkit::EdgesAt(window_->size(), point, {cx, cy, std::max(cx, GetSystemMetrics(gui::SM_CXSIZE))});
}

void FrameSizingBorder::ShowCursorFor(unsigned edges) {
  if (edges != 0) {
    window_->setCursor(CursorForEdges(edges));
    cursorShown_ = true;
  } else if (cursorShown_) {
    window_->unsetCursor();
    cursorShown_ = false;
  }
}

bool FrameSizingBorder::Pressed(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const unsigned edges = EdgesAt(event->position().toPoint());
  if (edges == 0) return false;
  QWindow* handle = window_->windowHandle();
  // When the window manager takes the resize, nothing is tracked here; the press is consumed
  // either way.
  if (handle && handle->startSystemResize(ToQtEdges(edges))) return true;
  trackedEdges_ = edges;
  trackStart_ = event->globalPosition().toPoint();
  trackFrom_ = window_->geometry();
  return true;
}

bool FrameSizingBorder::Moved(QMouseEvent* event) {
  // Without a resize tracked here, or once the left button is up, tracking ends, the cursor
  // follows the pointer and the event goes on.
  if (trackedEdges_ == 0 || !(event->buttons() & Qt::LeftButton)) {
    trackedEdges_ = 0;
    ShowCursorFor(EdgesAt(event->position().toPoint()));
    return false;
  }
  const QPoint d = event->globalPosition().toPoint() - trackStart_;
  const QSize least = window_->minimumSize().expandedTo(QSize(1, 1));
  QRect r = trackFrom_;
  // Each dragged edge stops where the window would get smaller than its minimum size (at least 1
  // by 1). QRect's right is left + width - 1, hence the 1s. Example: left 100, right 399, minimum
  // width 200 and dx 150 give left 200, not 250.
  if (trackedEdges_ & kEdgeLeft) r.setLeft(std::min(r.left() + d.x(), r.right() + 1 - least.width()));
  if (trackedEdges_ & kEdgeRight) r.setRight(std::max(r.right() + d.x(), r.left() + least.width() - 1));
  if (trackedEdges_ & kEdgeTop) r.setTop(std::min(r.top() + d.y(), r.bottom() + 1 - least.height()));
  if (trackedEdges_ & kEdgeBottom) r.setBottom(std::max(r.bottom() + d.y(), r.top() + least.height() - 1));
  window_->setGeometry(r);
  return true;
}

bool FrameSizingBorder::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      return Pressed(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return Moved(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      if (trackedEdges_ == 0) return false;
      trackedEdges_ = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace ostrane::toolkit
