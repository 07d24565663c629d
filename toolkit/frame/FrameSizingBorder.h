#pragma once

// The sizing border of a frameless window that paints its own caption: the
// band along its edges shows the sizing cursors and, when pressed, hands the
// resize to the window manager, as the window manager's own border would.
// Without a window manager that can take it, the band resizes the window
// itself. The band does nothing while the window is maximised or full screen.

#include "toolkit/tracking/SizingBorder.h"

#include <QObject>
#include <QPoint>
#include <QRect>

class QMouseEvent;
class QWidget;

namespace ostrane::toolkit {

class FrameSizingBorder : public QObject {
  Q_OBJECT

 public:
  explicit FrameSizingBorder(QWidget* window);

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // The edges (ResizeEdge bits) a point of the window lies on; 0 off the band or while disabled.
  unsigned EdgesAt(const QPoint& point) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Pressed(QMouseEvent* event);
  bool Moved(QMouseEvent* event);
  void ShowCursorFor(unsigned edges);

  QWidget* window_;
  bool enabled_ = false;
  bool cursorShown_ = false;
  unsigned trackedEdges_ = 0;  // a resize this class tracks itself
  QPoint trackStart_;
  QRect trackFrom_;
};

}  // namespace ostrane::toolkit
