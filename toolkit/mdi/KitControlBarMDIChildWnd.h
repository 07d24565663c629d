#pragma once

// A document window that hosts a bar: its client is a floating dock bar
// (0xE81F) marked as a document window's, holding the one bar, whose title the
// window takes. Resizing it gives the bar its floating size, moving it gives
// the bar its floating position (on the screen); its close box hides the bar,
// and the window follows the bar: hidden with it, shown again with it, gone
// when the bar leaves.

#include "toolkit/mdi/KitMDIChildWnd.h"

namespace ostrane::toolkit {

class ControlBar;
class KitDockBar;

// The menu, icon and title a bar window is made with.
constexpr int IDR_KIT_BAR_CHILD = 0x5028;

class KitControlBarMDIChildWnd : public KitMDIChildWnd {
  Q_OBJECT

 public:
  KitControlBarMDIChildWnd();
  ~KitControlBarMDIChildWnd() override;

  // Joins the frame's area and makes the dock bar for bars lying as `style`
  // says (CBRS_ALIGN_LEFT vertically, else horizontally, CBRS_FLOAT_MULTI for several).
  virtual bool Create(KitMDIFrameWnd* frame, unsigned style);

  KitDockBar* DockBar() const { return dockBar_; }
  ControlBar* FirstBar() const;

  // Sizes the window to its bars' floating sizes and takes its dock bar's title.
  void RecalcLayout();

 protected:
  void OnActivated() override;
  // The window follows its bars: shown with a visible one, hidden without, gone without any.
  virtual void BarsChanged();

  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The bars' room inside the window (its floating size less the borders).
  QSize ClientSizeFor(const ControlBar* bar) const;
  void PlaceBars();
  void RecordFloatPosition();

  KitDockBar* dockBar_ = nullptr;
  bool inLayout_ = false;
};

}  // namespace ostrane::toolkit
