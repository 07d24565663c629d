#pragma once

// What the toolkit's widget tests share: a shown frame with dock bars, sizable
// bars made and docked in one call, and a fixed-size bar that lays itself out
// like a toolbar.

#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"
#include "platform/gui/Durations.h"

#include <QSize>

#include <memory>

namespace ostrane::toolkit::testsupport {

// Command identifiers the toolbar tests put on their buttons.
inline constexpr int ID_OPEN = 0xE101;
inline constexpr int ID_SAVE = 0xE103;
inline constexpr int ID_PRINT = 0xE107;
inline constexpr int ID_ABOUT = 0xE140;

// Durations for the toolbar tests: commands' states are asked again at once,
// and the hot-tracking tick, which reads the real pointer that the synthetic
// moves of the tests do not move under a real X server, never comes.
inline gui::Durations ToolBarTestDurations() {
  gui::Durations d;
  d.hotTracking = std::chrono::milliseconds(60000);
  d.idleUpdate = std::chrono::milliseconds(1);
  return d;
}

// A bar of a fixed size whatever length it is offered, as toolbars are.
class FixedSizeBar : public KitControlBar {
 public:
  explicit FixedSizeBar(QSize size) : size_(size) {}
  QSize CalcDynamicLayout(int, unsigned mode) override {
    return (mode & LM_VERTDOCK) ? size_.transposed() : size_;
  }

 private:
  QSize size_;
};

// A bar laid out as a block of 6 cells 40 x 20, as many columns as the width
// offered allows (or as many rows as the height): the size its layout returns,
// not the size asked for, as toolbars do.
class WrappingBar : public KitControlBar {
 public:
  QSize CalcDynamicLayout(int length, unsigned mode) override;
  bool ResizesFreely() const override { return false; }

 private:
  int mruColumns_ = 6;
};

// Mouse steps through the application's event filter, as QTest delivers them to
// `widget`; points in screen coordinates.
void PressAt(QWidget* widget, const QPoint& global, Qt::KeyboardModifiers modifiers = {});
void MoveTo(QWidget* widget, const QPoint& global);
void ReleaseAt(QWidget* widget, const QPoint& global);

class FrameFixture {
 public:
  // A frame `width` x `height`, shown, with dock bars on every side.
  explicit FrameFixture(int width = 600, int height = 400);

  KitFrameWnd& Frame() { return *frame_; }
  KitDockBar& Top() { return *frame_->DockBarOf(AFX_IDW_DOCKBAR_TOP); }
  KitDockBar& Left() { return *frame_->DockBarOf(AFX_IDW_DOCKBAR_LEFT); }
  // The floating frame `bar` sits in, or null.
  static KitMiniDockFrameWnd* FloatingFrame(const ControlBar* bar);

  // A sizable bar with `extendedStyle` aligned to `alignment`, allowed every side, not docked yet.
  KitControlBar* MakeBar(int id, unsigned extendedStyle = 0, unsigned alignment = CBRS_ALIGN_TOP);
  // A sizable bar docked at `column`, `row` of `dockBarId` with `width` and `thickness`.
  KitControlBar* DockBar(int id, int dockBarId, int column, int row, float width, int thickness = 100,
                         unsigned extendedStyle = 0);
  // Runs the pending layout.
  void Settle();

 private:
  std::unique_ptr<KitFrameWnd> frame_;
};

}  // namespace ostrane::toolkit::testsupport
