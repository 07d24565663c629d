#pragma once

// Placing a toolbar's buttons in rows, without Qt. Buttons go left to right;
// a row breaks when a button would end more than 2 pixels beyond the length:
// after the last separator since the previous break (that separator is then
// "wrapped": it ends its row and takes no width in it), or before the button
// when the row has no separator. A layout is as wide as its widest row and as
// high as its rows, plus two thirds of a separator's width for each row that
// ends in a wrapped separator.

#include <vector>

namespace ostrane::toolkit {

struct ButtonItem {
  int width = 0;
  bool separator = false;
};

struct ButtonRows {
  // The index each row starts at; the first row starts at 0.
  std::vector<int> starts;
  // Row r is [starts[r], starts[r + 1]) (the last one to the end of the items).
  int RowEnd(int row, int count) const { return row + 1 < static_cast<int>(starts.size()) ? starts[row + 1] : count; }
  int RowCount() const { return static_cast<int>(starts.size()); }
};

class ButtonLayout {
 public:
  ButtonLayout(std::vector<ButtonItem> items, int rowHeight, int separatorWidth)
      : items_(std::move(items)), rowHeight_(rowHeight), separatorWidth_(separatorWidth) {}

  // The rows for a length along them.
  ButtonRows Wrap(int length) const;
  // Evens out wrapped rows: while the widest row (the later one of equally wide
  // rows) is not the last, the buttons after its last separator move to the
  // start of the next row, or else, in a row of at least two buttons that does
  // not end in a separator, its last button does; a move is made only when the
  // next row stays narrower than the widest row was, so the widest row never
  // grows and buttons only move down: balancing ends.
  ButtonRows Balance(ButtonRows rows) const;

  // The width of a row without the separator that ends it wrapped.
  int RowWidth(const ButtonRows& rows, int row) const;
  bool EndsWrapped(const ButtonRows& rows, int row) const;
  int Width(const ButtonRows& rows) const;
  int Height(const ButtonRows& rows) const;
  // The narrowest width, in steps of `step` from an even spread over the rows
  // that fit, whose wrapped (and balanced) rows fit in `height`; never narrower
  // than the widest button.
  int WidthForHeight(int height, int step) const;

  int Count() const { return static_cast<int>(items_.size()); }
  int WidestItem() const;
  int TotalWidth() const;

 private:
  std::vector<ButtonItem> items_;
  int rowHeight_;
  int separatorWidth_;
};

}  // namespace ostrane::toolkit
