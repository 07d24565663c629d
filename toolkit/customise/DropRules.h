#pragma once

// Where a toolbar button dragged in customisation (or with Alt) lands, without
// Qt: from the toolbar's buttons as laid out and the dropped rectangle (both in
// the toolbar's client coordinates) a list of steps for the toolbar.
//  - Above the client area: a separator and the button at the start; below it:
//    a separator and the button at the end.
//  - Its own button moved within its place by a pixel changes nothing; by more,
//    a separator appears or goes on that side.
//  - Else the button goes after the button whose right edge first passes the
//    rectangle's left edge, in the row whose bottom reaches the rectangle's
//    middle; a separator it is dropped right onto goes.

#include <vector>

namespace ostrane::toolkit {

struct DropBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int Right() const { return left + width; }   // one past the last column
  int Bottom() const { return top + height; }  // one past the last row
};

struct DropItem {
  DropBox box;
  bool separator = false;
  bool wrapped = false;  // the last of its row
};

struct DropInput {
  std::vector<DropItem> items;
  DropBox client;       // the toolbar's client area
  DropBox dropped;      // the rectangle dropped
  int rowHeight = 22;
  int ownIndex = -1;    // the dragged button when it is moved within this toolbar, else -1
  bool copy = false;
};

enum class DropStep { EraseAt, SeparatorAt, ButtonAt };

struct DropAction {
  DropStep step;
  int index;
  friend bool operator==(const DropAction&, const DropAction&) = default;
};

// The steps in order, each index taken as the toolbar is after the steps before
// it; empty when nothing changes. The inserted button (ButtonAt) is the dragged one.
std::vector<DropAction> PlanDrop(const DropInput& in);

}  // namespace ostrane::toolkit
