#pragma once

// A mouse drag run as a state machine instead of a nested event loop: while it
// runs, an application-wide event filter takes every mouse and key event (no
// platform mouse grab is needed, which the offscreen platform lacks). Moves are
// passed on with the cursor's screen position; releasing the left button ends
// the drag, Esc, the right button or the application losing activation cancel
// it. Ctrl and Shift are tracked from the key events while it runs. A right
// click that cancels is taken whole: its release and the context menu it asks
// for reach no widget.

#include <QObject>
#include <QPoint>

namespace ostrane::toolkit {

class DragLoop : public QObject {
  Q_OBJECT

 public:
  explicit DragLoop(QObject* parent = nullptr);
  ~DragLoop() override;

  bool IsTracking() const { return tracking_; }
  // Ends a running drag as cancelled.
  void Cancel() { Finish(false); }

 protected:
  // Starts taking events; `modifiers` are the keys held at the press.
  void Begin(Qt::KeyboardModifiers modifiers);
  // Stops taking events and reports the end once.
  void Finish(bool accepted);
  Qt::KeyboardModifiers Modifiers() const { return modifiers_; }

  virtual void OnMove(const QPoint& globalPos) = 0;
  // Ctrl or Shift went down or up.
  virtual void OnModifiersChanged() {}
  virtual void OnEnd(bool accepted) = 0;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Install();
  void Uninstall();

  bool tracking_ = false;
  bool installed_ = false;
  bool takingRightClick_ = false;  // cancelled by a right press: its release and menu are still ours
  Qt::KeyboardModifiers modifiers_;
};

}  // namespace ostrane::toolkit
