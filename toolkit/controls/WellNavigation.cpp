/*
 * Picks the arrow-key target cell by plain arithmetic on a WellGrid. The custom cell is entered
 * only past the ends of the grid or from its own column, and Left or Right from it wraps to a grid
 * corner.
 */
#include "toolkit/controls/WellNavigation.h"

namespace ostrane::toolkit {

WellCell MoveInWell(const WellGrid& g, WellCell from, WellKey key) {
  const int lastColumn = g.columns - 1;
  const int lastRow = g.rows - 1;
  const bool onCustom = g.custom && from == g.customCell;
  const int c = from.column;
  const int r = from.row;
  switch (key) {
    case WellKey::Left:
      if (!onCustom) {
        if (c > 0) return {c - 1, r};
        if (r > 0) return {lastColumn, r - 1};
        if (g.custom) return g.customCell;
      }
      // From the custom cell, or from the first cell when there is no custom cell, Left goes to
      // the last cell.
      return {lastColumn, lastRow};
    case WellKey::Right:
      if (!onCustom) {
        if (c < lastColumn) return {c + 1, r};
        if (r < lastRow) return {0, r + 1};
        if (g.custom) return g.customCell;
      }
      return {0, 0};
    case WellKey::Up:
      if (r > 0) return {c, r - 1};
      // For example, with the custom cell at (0,5), Up from (0,0) goes to the custom cell.
      if (g.custom && c == g.customCell.column && g.customCell.row != 0) return g.customCell;
      return {c, lastRow};
    case WellKey::Down:
      if (r < lastRow) return {c, r + 1};
      if (g.custom && c == g.customCell.column && r != g.customCell.row) return g.customCell;
      return {c, 0};
  }
  return from;
}

}  // namespace ostrane::toolkit
