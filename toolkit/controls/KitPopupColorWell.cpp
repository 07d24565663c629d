#include "toolkit/controls/KitPopupColorWell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ostrane::toolkit {
namespace {

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

}  // namespace

KitPopupColorWell::KitPopupColorWell(const ColorWellSetup& setup, QWidget* owner)
    : KitColorWell(setup, owner, Qt::Popup), owner_(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The press that closes the pop-up is passed on here, never replayed by Qt as well.
  setAttribute(Qt::WA_NoMouseReplay);
}

void KitPopupColorWell::ClosePopup() {
  if (closing_) return;
  closing_ = true;
  close();  // deleted later (WA_DeleteOnClose)
}

void KitPopupColorWell::OnOtherColor() {
  // The owner opens the dialog once the pop-up is gone; an owner gone by then gets nothing.
  if (QWidget* owner = owner_) QMetaObject::invokeMethod(owner, "ChooseColor", Qt::QueuedConnection);
  ClosePopup();
}

void KitPopupColorWell::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      SelectCell(Selected(), kSelectFinal);
      return;
    case Qt::Key_Escape:
      ClosePopup();
      return;
    default:
      KitColorWell::keyPressEvent(event);
  }
}

void KitPopupColorWell::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    SelectCell(Selected(), kSelectFinal);
    return;
  }
  KitColorWell::keyReleaseEvent(event);
}

bool KitPopupColorWell::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
    OtherButton()->setFocus(Qt::TabFocusReason);
    return true;
  }
  return KitColorWell::event(event);
}

void KitPopupColorWell::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (rect().contains(at)) {
    if (CustomAllowed() && OtherButton()->geometry().contains(at)) {
      OnOtherColor();
      return;
    }
    KitColorWell::mousePressEvent(event);
    return;
  }
  const QPoint global = event->globalPosition().toPoint();
  if (QWidget* owner = owner_; owner && ScreenRect(owner).contains(global)) return;
  // Closed first, so that the widget under the point is what lies beneath the pop-up.
  const Qt::MouseButton button = event->button();
  const Qt::MouseButtons buttons = event->buttons();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  ClosePopup();
  QWidget* target = QApplication::widgetAt(global);
  if (!target || target == this) return;
  QMouseEvent press(QEvent::MouseButtonPress, target->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons,
                    modifiers);
  QApplication::sendEvent(target, &press);
}

}  // namespace ostrane::toolkit
