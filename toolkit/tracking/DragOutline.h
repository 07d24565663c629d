#pragma once

// The outline a drag shows: a frameless window over everything that shows only
// a border (the window is masked to it, so no compositor is needed) and takes
// no input and no activation. The border is drawn solid or in the half-tone
// pattern, `thickness` pixels wide inside the rectangle.

#include <QRect>
#include <QSize>

#include <memory>

class QWidget;

namespace ostrane::toolkit {

class DragOutline {
 public:
  DragOutline();
  ~DragOutline();

  // Shows the outline of `screenRect` (or moves it there).
  void Show(const QRect& screenRect, QSize thickness, bool halfTone);
  void Hide();

  bool IsShown() const;
  QRect Rect() const { return rect_; }
  QSize Thickness() const { return thickness_; }
  bool HalfTone() const { return halfTone_; }
  // The window itself, for tests that look at it.
  QWidget* Window() const;

 private:
  class OutlineWindow;
  std::unique_ptr<OutlineWindow> window_;
  QRect rect_;
  QSize thickness_;
  bool halfTone_ = false;
};

}  // namespace ostrane::toolkit
