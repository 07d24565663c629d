/*
 * Places rectangles relative to the screens. ScreenGeometries reads each QScreen's geometry, and
 * MovedInside shifts a rectangle into a bound. BroughtOntoScreens leaves a rectangle that touches
 * any screen alone. Otherwise it picks the screen with the smallest squared gap and moves the
 * rectangle into it through MovedInside.
 */
#include "toolkit/tracking/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace ostrane::toolkit {

namespace {

// How far apart two rectangles lie along one axis (0 when they overlap on it).
int Gap(int start1, int end1, int start2, int end2) {
  // Ends are inclusive (right(), bottom()): the spans 0..9 and 15..20 are 6 apart.
  if (end1 < start2) return start2 - end1;
  if (end2 < start1) return start1 - end2;
  return 0;
}

}  // namespace

QList<QRect> ScreenGeometries() {
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->geometry());
  return screens;
}

QRect MovedInside(const QRect& rect, const QRect& bounds) {
  QRect r = rect;
  // Right and bottom are fixed first, so left and top win when the rectangle is larger: width 200
  // in bounds 0..99 is first moved to left -100, then to left 0.
  if (r.right() > bounds.right()) r.moveRight(bounds.right());
  if (r.bottom() > bounds.bottom()) r.moveBottom(bounds.bottom());
  if (r.left() < bounds.left()) r.moveLeft(bounds.left());
  if (r.top() < bounds.top()) r.moveTop(bounds.top());
  return r;
}

QRect BroughtOntoScreens(const QRect& rect, const QList<QRect>& screens) {
  if (screens.isEmpty()) return rect;
  for (const QRect& screen : screens)
    if (screen.intersects(rect)) return rect;
  const QRect* nearest = nullptr;
  // Squares of int gaps can exceed int, so the distances are kept in long long.
  long long best = std::numeric_limits<long long>::max();
  for (const QRect& screen : screens) {
    const long long dx = Gap(rect.left(), rect.right(), screen.left(), screen.right());
    const long long dy = Gap(rect.top(), rect.bottom(), screen.top(), screen.bottom());
    // Strictly smaller, so among equally near screens the first in the list is kept.
    if (dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = &screen;
    }
  }
  return MovedInside(rect, *nearest);
}

}  // namespace ostrane::toolkit
