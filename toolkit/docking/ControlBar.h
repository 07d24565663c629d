#pragma once

// What every bar of a frame shares, toolkit bars and dock bars alike: its
// identifier, its control-bar style (alignment, borders, floating, sizing), the
// frame whose bar list it is in and the dock bar that holds it, and the two
// layout questions a dock bar and a frame ask it.

#include "toolkit/docking/BarStyles.h"

#include <QSize>
#include <QWidget>

namespace ostrane::toolkit {

class KitDockBar;
class KitFrameWnd;

class ControlBar : public QWidget {
  Q_OBJECT

 public:
  // Joins the bar list of the frame `parent` belongs to, if any.
  explicit ControlBar(QWidget* parent = nullptr, unsigned style = 0, int id = 0);
  ~ControlBar() override;

  int BarId() const { return id_; }
  unsigned GetBarStyle() const { return style_; }
  virtual void SetBarStyle(unsigned style) { style_ = style; }

  bool IsFloating() const { return (style_ & CBRS_FLOATING) != 0; }
  // Lies along a horizontal edge (docked top or bottom, or floating horizontally).
  bool IsHorzDocked() const { return (style_ & CBRS_ORIENT_HORZ) != 0; }
  bool IsVertDocked() const { return (style_ & CBRS_ORIENT_VERT) != 0; }
  // Takes part in its row's layout (not hidden by the program or the user).
  bool IsShownInRow() const { return !isHidden(); }

  KitDockBar* DockBar() const { return dockBar_; }
  KitFrameWnd* Frame() const { return frame_; }

  // The size of the bar for a row along a horizontal (`horz`) or vertical edge.
  virtual QSize CalcFixedLayout(bool stretch, bool horz);
  // The size of the bar for a length along its orientation; the mode bits are LM_*.
  virtual QSize CalcDynamicLayout(int length, unsigned mode);

  // Shows or hides the bar and lays the frame out again, later.
  void ShowControlBar(bool show);
  // Asks the frame for one layout after the current event.
  void DelayRecalcLayout();

 protected:
  // Gives a bar constructed without a parent its parent, style and identifier.
  void CreateBar(QWidget* parent, unsigned style, int id);

 private:
  void JoinFrame();

  friend class KitDockBar;
  friend class KitFrameWnd;

  int id_;
  unsigned style_;
  KitDockBar* dockBar_ = nullptr;  // cleared by a dock bar that goes first
  KitFrameWnd* frame_ = nullptr;   // cleared by a frame that goes first
};

}  // namespace ostrane::toolkit
