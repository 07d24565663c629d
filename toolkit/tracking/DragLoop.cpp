/*
 * Runs the drag as a state machine. Begin installs the application-wide filter, and the filter
 * turns events into OnMove, OnModifiersChanged and Finish. Finish removes the filter and calls
 * OnEnd. After a cancel by the right button the filter stays installed without tracking,
 * swallowing context menu events, until that button is released.
 */
#include "toolkit/tracking/DragLoop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ostrane::toolkit {

DragLoop::DragLoop(QObject* parent) : QObject(parent) {}

DragLoop::~DragLoop() { Uninstall(); }

void DragLoop::Install() {
  if (installed_) return;
  installed_ = true;
  qApp->installEventFilter(this);
}

void DragLoop::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  qApp->removeEventFilter(this);
}

void DragLoop::Begin(Qt::KeyboardModifiers modifiers) {
  // The modifiers are refreshed even when a drag is already running, but a second Begin does
  // nothing else.
  modifiers_ = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
  if (tracking_) return;
  tracking_ = true;
  takingRightClick_ = false;
  Install();
}

void DragLoop::Finish(bool accepted) {
  if (!tracking_) return;
  tracking_ = false;
  // After a right-click cancel the filter stays so it can swallow the rest of that click; the
  // right release removes it.
  if (!takingRightClick_) Uninstall();
  OnEnd(accepted);
}

bool DragLoop::eventFilter(QObject* watched, QEvent* event) {
  if (!tracking_) {
    if (!takingRightClick_) return false;
    if (event->type() == QEvent::ContextMenu) return true;
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
      takingRightClick_ = false;
      Uninstall();
      return true;
    }
    return false;
  }
  switch (event->type()) {
    // While tracking, every mouse and key event is consumed, so no widget sees any of them.
    case QEvent::MouseMove:
      OnMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A left press or any other non-right press during the drag is swallowed and has no effect.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        takingRightClick_ = true;
        Finish(false);
      }
      return true;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        // The release position is passed on as a last move before the drag is accepted, so OnEnd
        // follows the position at release.
        OnMove(mouse->globalPosition().toPoint());
        Finish(true);
      }
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool down = event->type() == QEvent::KeyPress;
      if (key->key() == Qt::Key_Escape) {
        if (down) Finish(false);
        return true;
      }
      Qt::KeyboardModifier changed = Qt::NoModifier;
      if (key->key() == Qt::Key_Control) changed = Qt::ControlModifier;
      else if (key->key() == Qt::Key_Shift) changed = Qt::ShiftModifier;
      // Only real changes are reported, so an auto-repeated Ctrl press with the flag already set
      // is ignored.
      if (changed != Qt::NoModifier && modifiers_.testFlag(changed) != down) {
        modifiers_.setFlag(changed, down);
        OnModifiersChanged();
      }
      return true;
    }
    case QEvent::ApplicationStateChange:
      // Application events are not consumed, and only those sent to the application object itself
      // end the drag.
      if (watched == qApp && static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
        Finish(false);
      return false;
    case QEvent::ApplicationDeactivate:
      if (watched == qApp) Finish(false);
      return false;
    default:
      return false;
  }
}

}  // namespace ostrane::toolkit
