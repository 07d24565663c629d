#pragma once

// The decisions of a bar drag that need no window: which dock bar a dragged
// bar would dock to, whether a floating bar moved far enough to dock, how it
// floats, and where a resized drop rectangle goes so that the cursor keeps its
// place in it.

#include <QPoint>
#include <QRect>

#include <vector>

namespace ostrane::toolkit {

// A dock bar the bar could go to: its alignment (CBRS_ALIGN_*) and its window on the screen.
struct DockSite {
  unsigned alignment = 0;
  QRect screenRect;
};

struct DragState {
  QRect horzRect;     // the bar's rectangle lying along a horizontal edge
  QRect vertRect;     // along a vertical edge
  QPoint cursor;
  bool barHorizontal = true;  // the bar lies horizontally now (docked top or bottom, or floating so)
  bool flipped = false;       // the orientation is switched (Shift held)
  unsigned allowed = 0;       // the sides the bar may dock to
};

// The index of the site the bar would dock to, -1 for none: (a) lying
// horizontally and allowed top or bottom, the top or bottom site under the
// horizontal rectangle; otherwise, allowed left or right, the left or right site
// under the vertical rectangle while the cursor is inside it; (b) failing that
// and not flipped, a top or bottom site under both rectangles, then a left or
// right one under both.
int ChooseDockSite(const std::vector<DockSite>& sites, const DragState& state);

// A floating bar docks only once the cursor moved more than 4 pixels (x plus y).
bool MovedEnoughToDock(const QPoint& start, const QPoint& now);

// How a bar that is let go in empty space floats: horizontally (CBRS_ALIGN_TOP)
// when it is dynamic or lies horizontally (orientation switch included), else
// vertically (CBRS_ALIGN_LEFT).
unsigned FloatStyleFor(bool dynamic, bool barHorizontal, bool flipped);

// `rect` moved so that `point` lies in it (on its nearest edge when outside).
QRect MovedToContain(const QRect& rect, const QPoint& point);

// The start of a span `newLength` long in which `cursor` keeps the relative place
// it had in the span [start, start + length).
int KeepRelativePlace(int cursor, int start, int length, int newLength);

}  // namespace ostrane::toolkit
