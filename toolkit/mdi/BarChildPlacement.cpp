/*
 * Computes cascade points for new bar windows and pulls points into an area; each axis steps and
 * wraps on its own.
 */
#include "toolkit/mdi/BarChildPlacement.h"

#include <algorithm>

namespace ostrane::toolkit {

namespace {

constexpr int kStepX = 20;
constexpr int kStepY = 23;
constexpr int kInset = 30;

int Step(int coordinate, int step, int extent) {
  coordinate += step;
  // Width 200: x 150 steps to 170, not past 170, so it stays; the next step gives 190, which wraps
  // to 30.
  return coordinate > extent - kInset ? kInset : coordinate;
}

}  // namespace

ChildPoint NextBarChildPosition(ChildPoint current, int width, int height) {
  return {Step(current.x, kStepX, width), Step(current.y, kStepY, height)};
}

ChildPoint ClampIntoArea(ChildPoint point, int width, int height) {
  return {std::clamp(point.x, 0, std::max(0, width - 1)), std::clamp(point.y, 0, std::max(0, height - 1))};
}

}  // namespace ostrane::toolkit
