/*
 * Checks PlanDrop, which turns a drop on a row of toolbar items into a list of erase and insert
 * steps. Each identifier list is laid out as boxes, the returned steps are replayed over the
 * identifiers, and the result is compared with the case's expectation. Positive identifiers are
 * buttons, zero is a separator, and a negative one is a separator that ends its row.
 */
#include "toolkit/customise/DropRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrane::toolkit {
namespace {

// Buttons (23 wide) and separators (0, 8 wide) laid out in rows as a toolbar
// does, a negative identifier ending a row (a wrapped separator).
std::vector<DropItem> Layout(const std::vector<int>& ids) {
  std::vector<DropItem> items;
  int x = 0;
  int y = 0;
  for (int id : ids) {
    const bool separator = id <= 0;
    const int width = separator ? 8 : 23;
    // Each item is its box, whether it is a separator and whether it wraps. Only a negative
    // identifier wraps, so the next item starts at x 0 on a row 27 lower: 22 high plus a gap of 5.
    items.push_back({{x, y, width, 22}, separator, id < 0});
    x += width;
    if (id < 0) {
      x = 0;
      y += 22 + 5;
    }
  }
  return items;
}

// The identifiers after the plan, the dragged button being `dragged`.
std::vector<int> Apply(std::vector<int> ids, const std::vector<DropAction>& plan, int dragged) {
  // Steps are replayed in order, so each index refers to the list as the earlier steps left it.
  // For example, an erase at 0 followed by a button at 3 turns {1, 2, 0, 3} into {2, 0, 3, 1}.
  for (const DropAction& a : plan) {
    switch (a.step) {
      case DropStep::EraseAt: ids.erase(ids.begin() + a.index); break;
      case DropStep::SeparatorAt: ids.insert(ids.begin() + a.index, 0); break;
      case DropStep::ButtonAt: ids.insert(ids.begin() + a.index, dragged); break;
    }
  }
  return ids;
}

TEST(KitDropRules, WhereADroppedButtonLands) {
  const std::vector<int> row = {1, 2, 0, 3};  // lefts 0, 23, 46, 54
  const struct {
    const char* what;
    std::vector<int> ids;
    int own;  // moved within the toolbar, else -1 (dropping button 9)
    bool copy;
    DropBox dropped;
    std::vector<int> result;
  } cases[] = {
      {"reorder past the last button", row, 0, false, {60, 0, 23, 22}, {2, 0, 3, 1}},
      {"one pixel right changes nothing", row, 1, false, {24, 0, 23, 22}, row},
      {"one pixel left changes nothing", row, 1, false, {22, 1, 23, 22}, row},
      {"further right: a separator before it", row, 1, false, {26, 0, 23, 22}, {1, 0, 2, 0, 3}},
      {"further right of the first: the separator after it goes", {1, 0, 2}, 0, false, {3, 0, 23, 22}, {1, 2}},
      {"further left: the separator before it goes", row, 3, false, {51, 0, 23, 22}, {1, 2, 3}},
      {"further left of the first: a separator after it", row, 0, false, {-3, 0, 23, 22}, {1, 0, 2, 0, 3}},
      {"further left before a separator: nothing", row, 1, false, {20, 0, 23, 22}, row},
      {"above: a separator and the button first", row, -1, false, {10, -30, 23, 22}, {9, 0, 1, 2, 0, 3}},
      {"below: a separator and the button last", row, -1, false, {10, 40, 23, 22}, {1, 2, 0, 3, 0, 9}},
      {"moved below its own toolbar", row, 0, false, {10, 40, 23, 22}, {2, 0, 3, 0, 1}},
      {"onto a separator: it goes", row, -1, false, {30, 0, 23, 22}, {1, 2, 9, 3}},
      {"left of the client area: first of the row", row, -1, true, {-10, 0, 23, 22}, {9, 1, 2, 0, 3}},
      {"right of every button: before trailing separators", {1, 2, 0}, -1, false, {100, 0, 23, 22}, {1, 2, 9, 0}},
      {"the only button back onto its toolbar", {1}, 0, false, {40, 0, 23, 22}, {1}},
      {"a copy of its own button", row, 1, true, {24, 0, 23, 22}, {1, 2, 2, 0, 3}},
      {"second row, counted below the wrapped separator", {1, 2, -1, 3, 4}, -1, false, {30, 30, 23, 22},
       {1, 2, -1, 3, 4, 9}},
  };
  for (const auto& c : cases) {
    DropInput in;
    in.items = Layout(c.ids);
    // Only the wrapped case has more than four identifiers. Its client is two rows high (22 + 5 +
    // 22 = 49); every other case gets one row of 22.
    in.client = {0, 0, 200, c.ids.size() > 4 ? 49 : 22};
    in.dropped = c.dropped;
    in.ownIndex = c.own;
    in.copy = c.copy;
    // A move within the toolbar reinserts the identifier found at ownIndex. Any other drop brings
    // in button 9.
    const int dragged = c.own >= 0 ? c.ids[static_cast<std::size_t>(c.own)] : 9;
    EXPECT_EQ(Apply(c.ids, PlanDrop(in), dragged), c.result) << c.what;
  }
}

}  // namespace
}  // namespace ostrane::toolkit
