#pragma once

// The arrow-key moves between the cells of a colour well, without Qt: a grid of
// columns and rows and, when it is shown, a custom cell at a place of its own.

namespace ostrane::toolkit {

struct WellCell {
  int column = 0;
  int row = 0;
  friend bool operator==(const WellCell&, const WellCell&) = default;
};

struct WellGrid {
  int columns = 1;
  int rows = 1;
  bool custom = false;  // the custom cell is allowed and shown
  WellCell customCell;
};

enum class WellKey { Left, Up, Right, Down };

// The cell an arrow key moves to from `from`: along the rows, wrapping to the
// next or previous row and round from the last cell to the first, passing
// through the custom cell on the way when it is shown.
WellCell MoveInWell(const WellGrid& grid, WellCell from, WellKey key);

}  // namespace ostrane::toolkit
