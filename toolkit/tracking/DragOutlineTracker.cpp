/*
 * Moves a rectangle with the mouse through DragLoop's hooks. Track records the mouse-down point
 * and the rectangle in screen coordinates, then starts the loop and shows the outline. OnMove
 * offsets that start rectangle by the mouse's travel, clamps it to the screens, stores it back in
 * window coordinates and redraws the outline. OnEnd hides the outline and reports the outcome
 * through finished(). While a window is set, coordinates convert through it; without one they are
 * taken as screen coordinates.
 */
#include "toolkit/tracking/DragOutlineTracker.h"

#include "toolkit/tracking/ScreenPlacement.h"

#include <QWidget>

#include <algorithm>

namespace ostrane::toolkit {

DragOutlineTracker::DragOutlineTracker(const QRect& rect, QObject* parent) : DragLoop(parent), rect_(rect) {}

// A handle size of 6 gives a 5-pixel border; a handle size of 1 or less gives 1.
int DragOutlineTracker::BorderThickness() const { return std::max(1, handleSize_ - 1); }

QRect DragOutlineTracker::ToScreen(const QRect& rect) const {
  if (!window_) return rect;
  return QRect(window_->mapToGlobal(rect.topLeft()), rect.size());
}

QRect DragOutlineTracker::FromScreen(const QRect& rect) const {
  if (!window_) return rect;
  return QRect(window_->mapFromGlobal(rect.topLeft()), rect.size());
}

bool DragOutlineTracker::Track(QWidget* window, const QPoint& globalPoint, Qt::KeyboardModifiers modifiers) {
  if (IsTracking()) return false;
  window_ = window;
  // Remembered apart from the QPointer so OnMove can tell a window that was deleted during the
  // drag (pointer now null) from a drag that never had one.
  hasWindow_ = window != nullptr;
  startPoint_ = globalPoint;
  startScreenRect_ = ToScreen(rect_.normalized());
  Begin(modifiers);
  const int border = BorderThickness();
  outline_.Show(startScreenRect_, QSize(border, border), true);
  return true;
}

void DragOutlineTracker::OnMove(const QPoint& globalPos) {
  if (hasWindow_ && !window_) {  // the window went away: nothing left to track for
    Cancel();
    return;
  }
  // Each move starts again from the start rectangle, so earlier clamping does not build up: a
  // start at (10,10) with the mouse moved by (5,-3) gives (15,7).
  QRect moved = startScreenRect_.translated(globalPos - startPoint_);
  // Kept on the desktop: within the bounds of all screens together.
  QRect desktop;
  // A default QRect is null, so the first screen's geometry becomes the union; with no screens the
  // rectangle stays invalid and no clamping happens.
  for (const QRect& screen : ScreenGeometries()) desktop |= screen;
  if (desktop.isValid()) moved = MovedInside(moved, desktop);
  rect_ = FromScreen(moved);
  const int border = BorderThickness();
  outline_.Show(moved, QSize(border, border), true);
}

void DragOutlineTracker::OnEnd(bool accepted) {
  outline_.Hide();
  // A cancelled drag reports the start rectangle, mapped back through the window.
  if (!accepted) rect_ = FromScreen(startScreenRect_);
  // Emitted last, because a handler may delete the tracker and nothing may touch members
  // afterwards.
  emit finished(accepted, rect_);
}

}  // namespace ostrane::toolkit
