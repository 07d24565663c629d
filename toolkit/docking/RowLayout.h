#pragma once

// The arithmetic of a dock bar's rows, without Qt: how a row of sizable bars
// shares its length by proportional widths (normalisation, with a newcomer that
// keeps the share it arrived with), how a row of fixed-size bars is placed and
// where it wraps, and in which row and column a bar dropped at a point lands.

#include <vector>

namespace ostrane::toolkit {

// One bar of a row as the normalisation sees it.
struct RowMember {
  float width = 1.0f;    // proportional width, read and rewritten
  bool visible = true;
  bool fixed = false;    // a fixed-size bar (extended bar style 0x4)
};

struct RowCounts {
  int sizable = 0;
  int fixed = 0;
};

// The least share a bar of a row keeps: 18 pixels of `length`, 0.08 when the
// length is not positive, never above 1.
float MinimumShare(int length);

// Rewrites the visible members' widths so that they sum to 1 (each at least
// `minimumShare`). The member at `newcomer` (or -1) keeps the share it brings,
// raised to the minimum and capped at 0.95; the others share the rest in their
// old proportions. A width outside 0 to 1 (a damaged profile, a program's
// mistake) counts as the nearer end, and a row whose widths give nothing to
// share by is shared evenly.
RowCounts NormaliseRow(std::vector<RowMember>& members, int newcomer, float minimumShare);

// The thickness a sizable row is shown with when `room` pixels lie between
// where it starts and where the client area must still keep its own share: the
// bars' `thickness`, no more than the room and never below the least a row
// keeps (the bounds a row splitter's drag keeps too).
int BoundRowThickness(int thickness, int room);

// The length a row's bars share: the dock bar's length less a splitter between
// each two of its `visibleBars`, never negative.
int UsableRowLength(int length, int visibleBars);
// A bar's part of the usable length (truncated, never negative).
int ShareOf(int usableLength, float width);

// A fixed-size bar of a toolbar row along the row: where it is, how long it is.
struct RowSlot {
  int position = 0;
  int length = 0;
};

// Places a toolbar row: each bar at the running position, or further along
// when it already lies further; a bar that would pass the end moves back to fit,
// not before the running position. Returns the index of the first bar that still
// passes the end by more than `border` and is not the row's first: it starts a
// new row (the bars before it are placed). -1 when the whole row fits.
int PlaceToolbarRow(std::vector<RowSlot>& places, int dockLength, int border);

// A row as laid out: where it lies across the dock bar and where its visible bars
// start along it, in order.
struct RowExtent {
  int start = 0;
  int end = 0;
  std::vector<int> leadingEdges;
};

struct InsertionPlace {
  enum Kind { kInRow, kNewFirstRow, kNewLastRow };
  Kind kind = kNewLastRow;
  int row = 0;     // kInRow: the row's index among `rows`
  int column = 0;  // kInRow: the number of visible bars it goes after
};

// Where a bar whose rectangle starts at `leading` along the rows and has its
// centre at `centreAcross` across them is inserted.
InsertionPlace FindInsertionPlace(const std::vector<RowExtent>& rows, int leading, int centreAcross);

}  // namespace ostrane::toolkit
