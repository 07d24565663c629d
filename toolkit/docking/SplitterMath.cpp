/*
 * Plain integer arithmetic for splitter drags. It works out the limits of a splitter between bars
 * or beside a row, clamps a tracked position into those limits, and turns the distance dragged
 * into a row's new thickness or the bars' new lengths.
 */
#include "toolkit/docking/SplitterMath.h"

#include "toolkit/docking/BarStyles.h"

#include <algorithm>

namespace ostrane::toolkit {

SplitterLimits BetweenBarsLimits(const std::vector<BarSpan>& bars, int after) {
  const int n = static_cast<int>(bars.size());
  if (n == 0 || after < 0 || after >= n) return {};
  // The splitter sits at the end of bar `after`. `before` counts the bars on its near side, that
  // bar included, and `behind` counts the rest, so the last bar's splitter has an upper limit at
  // the row's end.
  const int position = bars[after].start + bars[after].length;
  const int before = after + 1;
  const int behind = n - before;
  SplitterLimits limits;
  limits.lower = bars.front().start + before * kSplitterBarReserve + (before - 1) * kSplitterThickness;
  const int rowEnd = bars.back().start + bars.back().length;
  limits.upper = rowEnd - behind * kSplitterBarReserve - behind * kSplitterThickness;
  limits.lower = std::min(limits.lower, position);
  limits.upper = std::max(limits.upper, position);
  return limits;
}

SplitterLimits RowSplitterLimits(int position, int thickness, int clientExtent, bool clientAfter) {
  const int shrink = std::max(0, thickness - kSplitterRowMinimum);   // what the row can give
  const int grow = std::max(0, clientExtent - kSplitterRowMinimum);  // what the client area can give
  // Example with clientAfter: thickness 50, client 100 and position 200 give shrink 31, grow 81
  // and limits [169, 281].
  if (clientAfter) return {position - shrink, position + grow};
  return {position - grow, position + shrink};
}

int ClampToLimits(int position, const SplitterLimits& limits) {
  return std::clamp(position, limits.lower, std::max(limits.lower, limits.upper));
}

int RowThicknessAfterDrag(int thickness, int distance, bool clientAfter) {
  return std::max(0, thickness + (clientAfter ? distance : -distance));
}

std::vector<int> LengthsAfterDrag(std::vector<int> lengths, int after, int distance, int minimum) {
  const int n = static_cast<int>(lengths.size());
  if (after < 0 || after + 1 >= n || distance == 0) return lengths;
  const bool towardEnd = distance > 0;
  int wanted = towardEnd ? distance : -distance;
  const int grower = towardEnd ? after : after + 1;
  const int step = towardEnd ? 1 : -1;
  int taken = 0;
  // Walks away from the splitter on the giving side, and a bar already at or below `minimum` gives
  // 0. Example: {100, 60, 40}, after 0, distance 50, minimum 30: bar 1 gives 30 and bar 2 gives
  // 10, so bar 0 ends at 140.
  for (int i = towardEnd ? after + 1 : after; i >= 0 && i < n && wanted > 0; i += step) {
    const int give = std::clamp(lengths[i] - minimum, 0, wanted);
    lengths[i] -= give;
    wanted -= give;
    taken += give;
  }
  lengths[grower] += taken;
  return lengths;
}

bool ShareOfUsableLength(int length, int usable, float& share) {
  if (usable <= 0) return false;
  share = static_cast<float>(length) / static_cast<float>(usable);
  return true;
}

}  // namespace ostrane::toolkit
