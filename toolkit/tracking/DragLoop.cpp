#include "toolkit/tracking/DragLoop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ostrane::toolkit {

DragLoop::DragLoop(QObject* parent) : QObject(parent) {}

DragLoop::~DragLoop() {
  if (tracking_) qApp->removeEventFilter(this);
}

void DragLoop::Begin(Qt::KeyboardModifiers modifiers) {
  modifiers_ = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
  if (tracking_) return;
  tracking_ = true;
  qApp->installEventFilter(this);
}

void DragLoop::Finish(bool accepted) {
  if (!tracking_) return;
  tracking_ = false;
  qApp->removeEventFilter(this);
  OnEnd(accepted);
}

bool DragLoop::eventFilter(QObject* watched, QEvent* event) {
  if (!tracking_) return false;
  switch (event->type()) {
    case QEvent::MouseMove:
      OnMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) Finish(false);
      return true;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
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
      if (changed != Qt::NoModifier && modifiers_.testFlag(changed) != down) {
        modifiers_.setFlag(changed, down);
        OnModifiersChanged();
      }
      return true;
    }
    case QEvent::ApplicationStateChange:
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
