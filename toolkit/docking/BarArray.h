#pragma once

// A dock bar's bars in display order, without Qt: each row's bars followed by a
// null entry that ends the row, after one leading null. In place of a bar that
// left the dock bar its identifier stays as a placeholder, so that docking it
// again brings it back to the same place. `Bar` needs only a `bool
// IsShownInRow() const`.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ostrane::toolkit {

template <class Bar>
class BarArray {
 public:
  struct Entry {
    Bar* bar = nullptr;
    int placeholder = 0;  // a bar's identifier while the bar is elsewhere
    bool IsRowEnd() const { return !bar && placeholder == 0; }
  };

  BarArray() : entries_(1) {}

  int Size() const { return static_cast<int>(entries_.size()); }
  const Entry& At(int index) const { return entries_[index]; }
  Bar* BarAt(int index) const { return entries_[index].bar; }

  int Find(const Bar* bar) const {
    for (int i = 0; i < Size(); ++i)
      if (entries_[i].bar == bar) return i;
    return -1;
  }
  int FindPlaceholder(int id) const {
    if (id == 0) return -1;
    for (int i = 0; i < Size(); ++i)
      if (!entries_[i].bar && entries_[i].placeholder == id) return i;
    return -1;
  }

  // Rows as [first, end) index ranges, end being the index of the null that ends it.
  std::vector<std::pair<int, int>> Rows() const {
    std::vector<std::pair<int, int>> rows;
    int first = 1;
    for (int i = 1; i < Size(); ++i) {
      if (entries_[i].IsRowEnd()) {
        rows.emplace_back(first, i);
        first = i + 1;
      }
    }
    if (first < Size()) rows.emplace_back(first, Size());  // an unterminated last row
    return rows;
  }
  // The row [first, end) holding `index`.
  std::pair<int, int> RowOf(int index) const {
    int first = index;
    while (first > 1 && !entries_[first - 1].IsRowEnd()) --first;
    int end = index;
    while (end < Size() && !entries_[end].IsRowEnd()) ++end;
    return {first, end};
  }
  std::vector<Bar*> BarsOfRow(int first, int end) const {
    std::vector<Bar*> bars;
    for (int i = first; i < end; ++i)
      if (entries_[i].bar) bars.push_back(entries_[i].bar);
    return bars;
  }
  int VisibleCount(int first, int end) const {
    int n = 0;
    for (int i = first; i < end; ++i)
      if (entries_[i].bar && entries_[i].bar->IsShownInRow()) ++n;
    return n;
  }

  // Inserts `bar` after `column` visible bars of row `row` (both zero-based),
  // appending empty rows up to it; the array always ends with a row end.
  void InsertAt(Bar* bar, int column, int row) {
    int index = 1;
    for (int r = 0; r < row; ++r) {
      while (index < Size() && !entries_[index].IsRowEnd()) ++index;
      if (index >= Size()) entries_.push_back({});  // a missing row, empty
      ++index;
    }
    if (index > Size()) index = Size();
    int seen = 0;
    while (index < Size() && !entries_[index].IsRowEnd() && seen < column) {
      if (entries_[index].bar && entries_[index].bar->IsShownInRow()) ++seen;
      ++index;
    }
    entries_.insert(entries_.begin() + index, Entry{bar, 0});
    if (entries_.back().bar || entries_.back().placeholder) entries_.push_back({});
  }
  // A row of its own before row `row`, or after every row when `row` is past the last.
  void InsertRow(Bar* bar, int row) {
    const auto rows = Rows();
    if (row < static_cast<int>(rows.size())) {
      entries_.insert(entries_.begin() + rows[row].first, {Entry{bar, 0}, Entry{}});
      return;
    }
    if (!entries_.back().IsRowEnd()) entries_.push_back({});
    entries_.push_back(Entry{bar, 0});
    entries_.push_back({});
  }
  // Ends the row just before `index` (a toolbar row that wraps there).
  void BreakRowBefore(int index) { entries_.insert(entries_.begin() + index, Entry{}); }

  // Building an array in display order: a bar or a placeholder at the end of the
  // last row, and a row end (none after another row end, so no row is empty).
  void Append(Bar* bar) { entries_.push_back(Entry{bar, 0}); }
  void AppendPlaceholder(int id) { entries_.push_back(Entry{nullptr, id}); }
  void EndRow() {
    if (!entries_.back().IsRowEnd()) entries_.push_back({});
  }

  // Puts `bar` where its placeholder is; false when there is none.
  bool ReplacePlaceholder(int id, Bar* bar) {
    const int index = FindPlaceholder(id);
    if (index < 0) return false;
    entries_[index].bar = bar;
    entries_[index].placeholder = 0;
    return true;
  }
  void DropPlaceholder(int id) {
    const int index = FindPlaceholder(id);
    if (index >= 0) Erase(index);
  }

  // Takes `bar` out. With a placeholder identifier its entry becomes that
  // identifier (an older placeholder of it goes); without one the entry goes.
  // Returns whether the bar was the only bar of its row.
  bool Remove(const Bar* bar, int placeholder) {
    const int index = Find(bar);
    if (index < 0) return false;
    const auto [first, end] = RowOf(index);
    bool alone = true;
    for (int i = first; i < end; ++i)
      if (i != index && entries_[i].bar) alone = false;
    if (placeholder != 0) {
      const int older = FindPlaceholder(placeholder);
      entries_[index] = Entry{nullptr, placeholder};
      if (older >= 0) Erase(older);
    } else {
      Erase(index);
    }
    return alone;
  }

 private:
  // Removes an entry and collapses an emptied row (two adjacent row ends).
  void Erase(int index) {
    entries_.erase(entries_.begin() + index);
    if (index < Size() && index > 0 && entries_[index].IsRowEnd() && entries_[index - 1].IsRowEnd())
      entries_.erase(entries_.begin() + index);
  }

  std::vector<Entry> entries_;
};

}  // namespace ostrane::toolkit
