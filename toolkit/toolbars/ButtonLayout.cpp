/*
 * Places toolbar items in rows and measures the result. Wrap makes the first rows for a length,
 * Balance then moves buttons down to even the rows out, and RowWidth, Width and Height measure
 * rows given as start indices. WidthForHeight runs these three in turn for each width it tries.
 * Every method reads only items_, rowHeight_ and separatorWidth_.
 */
#include "toolkit/toolbars/ButtonLayout.h"

#include <algorithm>

namespace ostrane::toolkit {

ButtonRows ButtonLayout::Wrap(int length) const {
  ButtonRows rows;
  rows.starts.push_back(0);
  int x = 0;
  int lastSeparator = -1;  // since the row began
  // x is the width of the current row so far, including the item that just fit.
  for (int i = 0; i < Count(); ++i) {
    // Only a button overflows: a separator at the end of a row becomes its wrapped end.
    if (!items_[i].separator && i > rows.starts.back() && x + items_[i].width > length + 2) {
      // Example, length 100 and widths 40, separator 10, 40, 40: the last button brings x from 90
      // to 130, so the row breaks at 2, after the separator.
      const int breakAt = lastSeparator >= 0 ? lastSeparator + 1 : i;
      rows.starts.push_back(breakAt);
      lastSeparator = -1;
      x = 0;
      // The items between the break and i move to the new row, so x and lastSeparator are counted
      // again over them; in the example x becomes 40.
      for (int k = breakAt; k < i; ++k) {
        if (items_[k].separator) lastSeparator = k;
        x += items_[k].width;
      }
      // The break must not equal i, or the row would start twice at the same index.
      if (x + items_[i].width > length + 2 && i > breakAt) {  // still too long: break before this one too
        rows.starts.push_back(i);
        lastSeparator = -1;
        x = 0;
      }
    }
    if (items_[i].separator) lastSeparator = i;
    x += items_[i].width;
  }
  return rows;
}

bool ButtonLayout::EndsWrapped(const ButtonRows& rows, int row) const {
  const int end = rows.RowEnd(row, Count());
  // The last row never ends wrapped, and an empty row has no last item.
  return row + 1 < rows.RowCount() && end > rows.starts[row] && items_[end - 1].separator;
}

int ButtonLayout::RowWidth(const ButtonRows& rows, int row) const {
  int end = rows.RowEnd(row, Count());
  if (EndsWrapped(rows, row)) --end;
  int width = 0;
  for (int i = rows.starts[row]; i < end; ++i) width += items_[i].width;
  return width;
}

int ButtonLayout::Width(const ButtonRows& rows) const {
  int width = 0;
  for (int r = 0; r < rows.RowCount(); ++r) width = std::max(width, RowWidth(rows, r));
  return width;
}

int ButtonLayout::Height(const ButtonRows& rows) const {
  int height = rows.RowCount() * rowHeight_;
  for (int r = 0; r < rows.RowCount(); ++r)
    if (EndsWrapped(rows, r)) height += separatorWidth_ * 2 / 3;
  return height;
}

ButtonRows ButtonLayout::Balance(ButtonRows rows) const {
  // Each move shifts one start later, and this bound keeps the loop finite.
  for (int guard = 0; guard < Count() * Count() + 1; ++guard) {
    int widest = 0;
    for (int r = 1; r < rows.RowCount(); ++r)
      if (RowWidth(rows, r) >= RowWidth(rows, widest)) widest = r;
    if (widest + 1 >= rows.RowCount()) break;
    const int widestWidth = RowWidth(rows, widest);
    const int first = rows.starts[widest];
    const int end = rows.RowEnd(widest, Count());

    // Where the next row would start instead: after the row's last separator, or before its last button.
    int lastSeparator = -1;
    // The row's last item is left out, so a separator that ends the row wrapped cannot become the
    // new start.
    for (int i = first; i < end - 1; ++i)
      if (items_[i].separator) lastSeparator = i;
    int newStart = -1;
    if (lastSeparator >= first && lastSeparator + 1 < end) newStart = lastSeparator + 1;
    else if (end - first >= 2 && !items_[end - 1].separator) newStart = end - 1;
    if (newStart < 0) break;

    ButtonRows moved = rows;
    moved.starts[widest + 1] = newStart;
    // A move that would make the next row at least as wide as the widest row was is never made,
    // and balancing ends there.
    if (RowWidth(moved, widest + 1) >= widestWidth) break;
    rows = moved;
  }
  return rows;
}

int ButtonLayout::WidestItem() const {
  int widest = 0;
  for (const ButtonItem& item : items_) widest = std::max(widest, item.width);
  return widest;
}

int ButtonLayout::TotalWidth() const {
  int total = 0;
  for (const ButtonItem& item : items_) total += item.width;
  return total;
}

int ButtonLayout::WidthForHeight(int height, int step) const {
  // No items, or no positive row height, gives width 0.
  if (Count() == 0 || rowHeight_ <= 0) return 0;
  step = std::max(1, step);
  const int rowsThatFit = std::max(1, height / rowHeight_);
  const int total = TotalWidth();
  const int widest = WidestItem();
  auto heightAt = [&](int width) { return Height(Balance(Wrap(width))); };
  // The search starts from the total spread evenly over the rows that fit, rounded up. For
  // example, a total of 250 in two rows starts at 125.
  int width = std::max(widest, (total + rowsThatFit - 1) / rowsThatFit);
  if (heightAt(width) <= height) {
    while (width - step >= widest && heightAt(width - step) <= height) width -= step;
  } else {
    while (width < total && heightAt(width) > height) width += step;
  }
  return width;
}

}  // namespace ostrane::toolkit
