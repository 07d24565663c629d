#pragma once

// Where bars made document windows without a position of their own go: a
// cascade from (30, 30) that steps 20 right and 23 down and starts again at 30
// on either axis once it passes the area's extent less 30.

namespace ostrane::toolkit {

struct ChildPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ChildPoint&) const = default;
};

inline constexpr ChildPoint kFirstBarChildPosition{30, 30};

// The cascade position after `current` in an area `width` x `height`.
ChildPoint NextBarChildPosition(ChildPoint current, int width, int height);

// `point` brought inside an area `width` x `height` (its last pixel at most; 0 for an empty area).
ChildPoint ClampIntoArea(ChildPoint point, int width, int height);

}  // namespace ostrane::toolkit
