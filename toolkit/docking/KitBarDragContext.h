#pragma once

// What a bar remembers of where it was docked and floated: the dock bar it was
// docked to last and its rectangle there, and the style and position it floats
// with. A bar has one from the first time it is allowed to dock.

#include <QPoint>
#include <QRect>

namespace ostrane::toolkit {

class KitControlBar;

class KitBarDragContext {
 public:
  explicit KitBarDragContext(KitControlBar* bar) : bar_(bar) {}

  KitControlBar* Bar() const { return bar_; }

  int mruDockId = 0;          // the frame dock bar docked to last
  QRect mruDockPos;           // the bar's rectangle there, in its client coordinates
  unsigned mruFloatStyle = 0x2000;  // horizontal
  QPoint mruFloatPos{-1, -1};  // negative: none yet
  bool prevFloating = false;  // floating before it became an MDI child

 private:
  KitControlBar* bar_;
};

}  // namespace ostrane::toolkit
