#pragma once

// Drags a rectangle with the mouse, as a toolbar button is dragged: started on
// a rectangle and the point where the mouse went down, it moves the whole
// rectangle with the mouse, kept on the screens, and shows its outline with a
// half-tone border of the handle size less one (at least one pixel). It does not
// wait: the end comes as the signal finished() — accepted with the final
// rectangle, or not accepted when the drag was cancelled (Esc, the right button,
// the application losing activation). A handler of finished() may delete the
// tracker.

#include "toolkit/tracking/DragLoop.h"
#include "toolkit/tracking/DragOutline.h"

#include <QPointer>
#include <QRect>

class QWidget;

namespace ostrane::toolkit {

class DragOutlineTracker : public DragLoop {
  Q_OBJECT

 public:
  static constexpr int kDefaultHandleSize = 6;

  explicit DragOutlineTracker(const QRect& rect, QObject* parent = nullptr);

  // Starts following the mouse from `globalPoint`. `rect` and the result are in
  // `window`'s coordinates (screen coordinates without a window). False when a
  // drag is already running.
  bool Track(QWidget* window, const QPoint& globalPoint, Qt::KeyboardModifiers modifiers = {});

  QRect Rect() const { return rect_; }
  void SetRect(const QRect& rect) { rect_ = rect; }
  int HandleSize() const { return handleSize_; }
  void SetHandleSize(int size) { handleSize_ = size; }
  // The outline's border: the handle size less one, at least one pixel.
  int BorderThickness() const;
  const DragOutline& Outline() const { return outline_; }

 signals:
  void finished(bool accepted, QRect rect);

 protected:
  void OnMove(const QPoint& globalPos) override;
  void OnEnd(bool accepted) override;

 private:
  QRect ToScreen(const QRect& rect) const;
  QRect FromScreen(const QRect& rect) const;

  QRect rect_;
  QRect startScreenRect_;
  QPoint startPoint_;
  QPointer<QWidget> window_;
  bool hasWindow_ = false;
  int handleSize_ = kDefaultHandleSize;
  DragOutline outline_;
};

}  // namespace ostrane::toolkit
