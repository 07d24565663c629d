#include "toolkit/customise/DropRules.h"

#include <cstdlib>

namespace ostrane::toolkit {
namespace {

struct Row {
  int first;
  int end;  // one past the last
};

std::vector<Row> RowsOf(const std::vector<DropItem>& items) {
  std::vector<Row> rows;
  int first = 0;
  const int count = static_cast<int>(items.size());
  for (int i = 0; i < count; ++i)
    if (items[static_cast<std::size_t>(i)].wrapped || i + 1 == count) {
      rows.push_back({first, i + 1});
      first = i + 1;
    }
  return rows;
}

// The row whose bottom reaches `y`: rows end at wrapped buttons, and the space
// under a row ending in a separator (two thirds of its width) counts to it.
Row DropRow(const DropInput& in, const std::vector<Row>& rows, int y) {
  int bottom = in.client.top;
  for (const Row& row : rows) {
    bottom += in.rowHeight;
    const DropItem& last = in.items[static_cast<std::size_t>(row.end - 1)];
    if (last.wrapped && last.separator) bottom += last.box.width * 2 / 3;
    if (bottom >= y) return row;
  }
  return rows.back();
}

// Step 4: the own button shifted within its place.
std::vector<DropAction> ShiftOwn(const DropInput& in) {
  const int own = in.ownIndex;
  auto separatorAt = [&](int i) {
    return i >= 0 && i < static_cast<int>(in.items.size()) && in.items[static_cast<std::size_t>(i)].separator;
  };
  const int shift = in.dropped.left - in.items[static_cast<std::size_t>(own)].box.left;
  if (std::abs(shift) <= 1) return {};
  if (shift > 1) {
    if (own == 0 || separatorAt(own - 1)) {
      if (separatorAt(own + 1)) return {{DropStep::EraseAt, own + 1}};
      return {};
    }
    return {{DropStep::SeparatorAt, own}};
  }
  if (separatorAt(own - 1)) return {{DropStep::EraseAt, own - 1}};
  if (own + 1 < static_cast<int>(in.items.size()) && !separatorAt(own + 1)) return {{DropStep::SeparatorAt, own + 1}};
  return {};
}

}  // namespace

std::vector<DropAction> PlanDrop(const DropInput& in) {
  const int count = static_cast<int>(in.items.size());
  const bool move = !in.copy && in.ownIndex >= 0 && in.ownIndex < count;
  if (move && count == 1) return {};  // its only button back onto it

  std::vector<DropAction> plan;
  if (move && (in.dropped.Bottom() <= in.client.top || in.dropped.top >= in.client.Bottom()))
    plan.push_back({DropStep::EraseAt, in.ownIndex});
  if (in.dropped.Bottom() <= in.client.top) {
    plan.push_back({DropStep::SeparatorAt, 0});
    plan.push_back({DropStep::ButtonAt, 0});
    return plan;
  }
  const int remaining = count - (move ? 1 : 0);
  if (in.dropped.top >= in.client.Bottom()) {
    plan.push_back({DropStep::SeparatorAt, remaining});
    plan.push_back({DropStep::ButtonAt, remaining + 1});
    return plan;
  }
  if (count == 0) return {{DropStep::ButtonAt, 0}};

  const std::vector<Row> rows = RowsOf(in.items);
  const Row row = DropRow(in, rows, in.dropped.top + in.dropped.height / 2);
  if (move && in.ownIndex >= row.first && in.ownIndex < row.end) {
    const DropBox& own = in.items[static_cast<std::size_t>(in.ownIndex)].box;
    const bool straddles = (in.dropped.left < own.left && own.left < in.dropped.Right()) ||
                           (in.dropped.left < own.Right() && own.Right() < in.dropped.Right()) ||
                           in.dropped.left == own.left;
    if (straddles) return ShiftOwn(in);
  }

  // After the button whose right edge first passes the rectangle's left edge.
  int rowEnd = row.end;  // separators ending the row are not where it ends
  while (rowEnd > row.first + 1 && in.items[static_cast<std::size_t>(rowEnd - 1)].separator) --rowEnd;
  int index = rowEnd;
  const int rowLeft = in.items[static_cast<std::size_t>(row.first)].box.left;
  if (in.dropped.left < rowLeft) {
    index = row.first;
  } else {
    int x = rowLeft;
    for (int i = row.first; i < rowEnd; ++i) {
      x += in.items[static_cast<std::size_t>(i)].box.width;
      if (x > in.dropped.left) {
        index = i + 1;
        break;
      }
    }
  }

  // Index of an item of the toolbar as it is once the own button has gone.
  auto original = [&](int i) { return move && i >= in.ownIndex ? i + 1 : i; };
  if (move) {
    if (in.ownIndex == index) return {};
    plan.push_back({DropStep::EraseAt, in.ownIndex});
    if (in.ownIndex < index) --index;
  }
  if (index < remaining) {
    const DropItem& there = in.items[static_cast<std::size_t>(original(index))];
    const DropBox& d = in.dropped;
    if (there.separator && !there.wrapped && there.box.left >= d.left - 1 && there.box.Right() <= d.Right() + 1 &&
        there.box.top >= d.top - 1 && there.box.Bottom() <= d.Bottom() + 1)
      plan.push_back({DropStep::EraseAt, index});
  }
  plan.push_back({DropStep::ButtonAt, index});
  return plan;
}

}  // namespace ostrane::toolkit
