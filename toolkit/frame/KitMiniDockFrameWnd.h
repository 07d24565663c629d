#pragma once

// The floating frame of a frame's bars: a frameless tool window of the frame,
// shown without activation, with its own small caption (title and close
// button), a border and the floating dock bar (0xE81F) that holds the bars. The
// border sizes the frame only for bars that allow it. Pressing the caption
// drags the first bar, a double click on it toggles docking, pressing the
// sizing border resizes the first bar; the user's close hides its bars, while
// the program's own close (its main frame or the application ending) leaves
// them as they are. Its title is its dock bar's.

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace ostrane::toolkit {

class ControlBar;
class KitDockBar;
class KitFrameWnd;

class KitMiniDockFrameWnd : public QWidget {
  Q_OBJECT

 public:
  // `style`: CBRS_ALIGN_LEFT for bars floating vertically, else horizontally,
  // plus CBRS_FLOAT_MULTI when it may hold several bars. `sizable`: a sizing border.
  KitMiniDockFrameWnd(KitFrameWnd* frame, unsigned style, bool sizable);
  ~KitMiniDockFrameWnd() override;

  KitDockBar* DockBar() const { return dockBar_; }
  KitFrameWnd* Frame() const { return frame_; }
  // The first bar it holds, or null.
  ControlBar* FirstBar() const;

  bool IsSizable() const { return sizable_; }
  void SetSizable(bool sizable);

  // The room around the dock bar: the border on every side and the caption on top.
  static QMargins FrameMargins();
  // The frame's size for bars that need `barsSize`.
  static QSize FrameSizeFor(QSize barsSize);

  // Lays its bars out, sizes itself to fit them and takes its dock bar's title.
  void RecalcLayout();
  // Moves to `topLeft` (brought onto a screen when it would show on none) at the size its bars need.
  void MoveAndSizeToFit(const QPoint& topLeft);
  // Shows the frame without taking the activation from the main frame.
  void ShowWithoutActivating();
  // Hides it, and deletes it once the running handler has returned.
  void DestroyLater();
  // The user's close (its close button, the window system's close): hides its
  // bars, and with them the frame. A close the program asks for only takes it off screen.
  void HideBars();

  QRect CaptionRect() const;
  QRect CloseButtonRect() const;
  // The edges (ResizeEdge bits) a point of the sizing border lies on; 0 elsewhere or when not sizable.
  unsigned EdgesAt(const QPoint& point) const;

  // What a press and a double click on the caption do (a drag of the first bar, toggling docking).
  void CaptionPressed(const QPoint& globalPos, Qt::KeyboardModifiers modifiers);
  void CaptionDoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Caption;

  QPointer<KitFrameWnd> frame_;
  KitDockBar* dockBar_ = nullptr;
  Caption* caption_ = nullptr;
  bool sizable_ = false;
  bool inLayout_ = false;
};

}  // namespace ostrane::toolkit
