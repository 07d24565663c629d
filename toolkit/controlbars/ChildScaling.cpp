/*
 * Scales a rectangle's four edges from one client size to another, horizontal edges by the width
 * ratio and vertical edges by the height ratio.
 */
#include "toolkit/controlbars/ChildScaling.h"

namespace ostrane::toolkit {
namespace {

int Scale(int value, int from, int to) {
  if (from <= 0) return value;
  // The product is taken in 64 bits so it cannot overflow, and the division truncates. Example:
  // edge 30 scaled from 200 to 300 gives 300 * 30 / 200 = 45.
  return static_cast<int>(static_cast<long long>(to) * value / from);
}

}  // namespace

Edges ScaleEdges(const Edges& recorded, int fromWidth, int fromHeight, int toWidth, int toHeight) {
  return {Scale(recorded.left, fromWidth, toWidth), Scale(recorded.top, fromHeight, toHeight),
          Scale(recorded.right, fromWidth, toWidth), Scale(recorded.bottom, fromHeight, toHeight)};
}

}  // namespace ostrane::toolkit
