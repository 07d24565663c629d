/*
 * Pure geometry for bar drags, working only on screen rectangles and cursor points. ChooseDockSite
 * scans the sites in order through SiteUnder, which takes the first one whose alignment bits match
 * and whose rectangle meets the given one. The remaining functions decide the docking distance,
 * the float orientation and where a resized rectangle goes around the cursor.
 */
#include "toolkit/docking/DragRules.h"

#include "toolkit/docking/BarStyles.h"

#include <cstdlib>

namespace ostrane::toolkit {

namespace {

int SiteUnder(const std::vector<DockSite>& sites, const QRect& rect, unsigned alignments) {
  for (int i = 0; i < static_cast<int>(sites.size()); ++i)
    if ((sites[i].alignment & alignments) && sites[i].screenRect.intersects(rect)) return i;
  return -1;
}

// The site under both rectangles, or none.
int SiteUnderBoth(const std::vector<DockSite>& sites, const QRect& first, const QRect& second, unsigned alignments) {
  const int a = SiteUnder(sites, first, alignments);
  return a == SiteUnder(sites, second, alignments) ? a : -1;
}

}  // namespace

int ChooseDockSite(const std::vector<DockSite>& sites, const DragState& state) {
  const unsigned horzSides = state.allowed & CBRS_ORIENT_HORZ;
  const unsigned vertSides = state.allowed & CBRS_ORIENT_VERT;
  const bool liesHorizontally = state.barHorizontal != state.flipped;
  int site = -1;
  if (liesHorizontally && horzSides) {
    site = SiteUnder(sites, state.horzRect, horzSides);
  } else if (vertSides) {
    site = SiteUnder(sites, state.vertRect, vertSides);
    if (site >= 0 && !sites[site].screenRect.contains(state.cursor)) site = -1;
  }
  if (site < 0 && !state.flipped) {
    if (horzSides) site = SiteUnderBoth(sites, state.vertRect, state.horzRect, horzSides);
    if (site < 0 && vertSides) site = SiteUnderBoth(sites, state.horzRect, state.vertRect, vertSides);
  }
  return site;
}

bool MovedEnoughToDock(const QPoint& start, const QPoint& now) {
  // A move of (3, 2) sums to 5 and docks; (2, 2) sums to 4 and does not.
  return std::abs(now.x() - start.x()) + std::abs(now.y() - start.y()) > 4;
}

unsigned FloatStyleFor(bool dynamic, bool barHorizontal, bool flipped) {
  return (dynamic || barHorizontal != flipped) ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT;
}

QRect MovedToContain(const QRect& rect, const QPoint& point) {
  QRect r = rect;
  if (point.x() < r.left()) r.moveLeft(point.x());
  else if (point.x() > r.right()) r.moveRight(point.x());
  if (point.y() < r.top()) r.moveTop(point.y());
  else if (point.y() > r.bottom()) r.moveBottom(point.y());
  return r;
}

int KeepRelativePlace(int cursor, int start, int length, int newLength) {
  if (length <= 0) return cursor;
  // The product is taken in long long so large spans cannot overflow; cursor 150 in [100, 300)
  // with newLength 100 gives offset 50 * 100 / 200 = 25 and start 125.
  const long long offset = static_cast<long long>(cursor - start) * newLength / length;
  return cursor - static_cast<int>(offset);
}

}  // namespace ostrane::toolkit
