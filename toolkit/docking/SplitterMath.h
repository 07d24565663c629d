#pragma once

// The arithmetic of dragging a dock bar's splitters, without Qt: how far a
// splitter may go, and what the distance it was dragged does to the row. All
// positions are along the drag: x for a vertical band, y for a horizontal one.

#include <vector>

namespace ostrane::toolkit {

constexpr int kSplitterBarReserve = 24;  // kept for each bar on either side of a splitter between bars
constexpr int kSplitterRowMinimum = 19;  // the least a row, and the frame's client area, keeps

struct SplitterLimits {
  int lower = 0;
  int upper = 0;
};

// A visible bar of a row along the row.
struct BarSpan {
  int start = 0;
  int length = 0;
};

// A splitter between bars that follows bar `after` of `bars` (at that bar's
// end): 24 pixels for each bar before it (the one it follows included) and for
// each bar after it, with the splitters between them. Limits never exclude the
// splitter's current place.
SplitterLimits BetweenBarsLimits(const std::vector<BarSpan>& bars, int after);

// A row splitter at `position` beside a row `thickness` thick, with the client
// area `clientExtent` long beyond it (`clientAfter`: the client area lies toward
// larger positions, as below a top and right of a left dock bar). The row keeps
// 19 pixels, the client area too.
SplitterLimits RowSplitterLimits(int position, int thickness, int clientExtent, bool clientAfter);

// `position` held within `limits`.
int ClampToLimits(int position, const SplitterLimits& limits);

// The row's thickness after its splitter moved `distance`: toward the client
// area it grows. Never negative.
int RowThicknessAfterDrag(int thickness, int distance, bool clientAfter);

// The bars' lengths after the splitter following bar `after` moved `distance`:
// toward the end, the bar before it grows and the bars after it give way,
// nearest first, each down to `minimum`; toward the start the other way round.
// The growing bar takes only what the others could give.
std::vector<int> LengthsAfterDrag(std::vector<int> lengths, int after, int distance, int minimum);

// A bar's proportional width for a length of the row's usable length; false
// when the usable length is not positive (nothing to divide by).
bool ShareOfUsableLength(int length, int usable, float& share);

}  // namespace ostrane::toolkit
