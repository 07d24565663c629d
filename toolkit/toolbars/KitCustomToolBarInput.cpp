// A custom toolbar's buttons at work: command states from the frame, presses
// and releases, hot tracking, tool tips and show and hide announcements.

#include "toolkit/toolbars/KitCustomToolBar.h"

#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"
#include "toolkit/customise/KitButtonDrag.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

namespace ostrane::toolkit {

// ---- Mouse and command states ---------------------------------------------------------------

int KitCustomToolBar::ButtonAt(const QPoint& point) const {
  // Returns the first button, in order, whose rectangle holds the point. Separators count too, so
  // callers filter them out.
  for (int i = 0; i < ButtonCount(); ++i)
    if (buttons_[static_cast<std::size_t>(i)]->Rect().contains(point)) return i;
  return -1;
}

// Copies the frame's command state into style bits. A check value below 0 leaves the checkbox bits
// alone; 0 clears both, 1 sets checked and 2 sets indeterminate. The button repaints only when its
// style changed, so repeated idle updates paint nothing.
void KitCustomToolBar::ApplyState(KitToolBarButton& b) {
  KitFrameWnd* frame = Frame();
  if (!frame || b.IsSeparator()) return;
  const CommandState state = frame->CommandStateOf(b.Id());
  unsigned style = b.Style();
  if (state.enabled) style &= ~TBBS_DISABLED;
  else style |= TBBS_DISABLED;
  if (state.check >= 0) {
    style |= TBBS_CHECKBOX;
    style &= ~(TBBS_CHECKED | TBBS_INDETERMINATE);
    if (state.check == 1) style |= TBBS_CHECKED;
    else if (state.check == 2) style |= TBBS_INDETERMINATE;
  }
  if (style != b.Style()) {
    b.SetStyle(style);
    b.Invalidate();
  }
}

void KitCustomToolBar::UpdateButtons() {
  // The QPointer ends the loop if asking the frame for a state destroyed this toolbar.
  QPointer<KitCustomToolBar> self(this);
  for (int i = 0; self && i < ButtonCount(); ++i) ApplyState(*buttons_[static_cast<std::size_t>(i)]);
}

void KitCustomToolBar::OnCustomizeDrag(int index, const QPoint& globalPos, Qt::KeyboardModifiers modifiers) {
  KitButtonDrag::Start(this, index, globalPos, modifiers, false);
}

void KitCustomToolBar::OnAltDrag(int index, const QPoint& globalPos, Qt::KeyboardModifiers modifiers) {
  // A drag that fails to start clears the Alt-drag flag at once.
  if (!KitButtonDrag::Start(this, index, globalPos, modifiers, true)) EndAltDrag();
}

void KitCustomToolBar::EndAltDrag() {
  altDrag_ = false;
  if (KitToolBarManager* manager = toolBarManager_) manager->ClearSelection();
}

void KitCustomToolBar::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Only left presses can reach a button. Presses on separators, on empty space, or on disabled
  // buttons outside customise and Alt fall to the base.
  const int index = event->button() == Qt::LeftButton ? ButtonAt(at) : -1;
  KitToolBarButton* b = Button(index);
  const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
  if (!b || b->IsSeparator() || (!customize_ && !alt && b->Is(TBBS_DISABLED))) {
    KitControlBar::mousePressEvent(event);  // the bar's own: dragging it
    return;
  }
  const QPoint global = event->globalPosition().toPoint();
  // Customisation takes precedence over Alt. Both start a button drag, but only the Alt path needs
  // a manager and sets the flag.
  if (customize_) {
    OnCustomizeDrag(index, global, event->modifiers());
    return;
  }
  if (alt && toolBarManager_) {
    // The drag runs on after this returns; its end clears the flag (EndAltDrag).
    altDrag_ = true;
    SetHot(-1);
    OnAltDrag(index, global, event->modifiers());
    return;
  }
  // The state is refreshed first, so a command disabled since the last idle update is not pressed.
  ApplyState(*b);
  if (b->Is(TBBS_DISABLED)) return;
  b->MouseDown();
  pressed_ = index;
  b->Invalidate();
  if (KitFrameWnd* frame = Frame()) frame->SetMessageString(b->Id());  // the button's prompt
}

void KitCustomToolBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // While a button is held, moves only toggle its sunken look as the pointer leaves or re-enters
  // it.
  if (KitToolBarButton* b = Button(pressed_); b && !customize_) {
    const bool was = b->Is(TBBS_PRESSED);
    b->MouseMove(b->Rect().contains(at));
    if (was != b->Is(TBBS_PRESSED)) b->Invalidate();
    return;
  }
  // Fly-by prompts and hot tracking run only when nothing is pressed, customised or Alt-dragged,
  // and hot tracking also needs an active window.
  if (pressed_ < 0 && !customize_ && !altDrag_ && (GetBarStyle() & CBRS_FLYBY)) {
    const int index = ButtonAt(at);
    const KitToolBarButton* b = Button(index);
    ShowFlyBy(b && !b->IsSeparator() ? index : -1);
  }
  if (pressed_ < 0 && !customize_ && !altDrag_ && (GetExtendedBarStyle() & KBS_COOL_BORDERS) &&
      QApplication::activeWindow()) {
    const int index = ButtonAt(at);
    const KitToolBarButton* b = Button(index);
    SetHot(b && !b->IsSeparator() && !b->Is(TBBS_DISABLED) ? index : -1);
  }
  KitControlBar::mouseMoveEvent(event);
}

void KitCustomToolBar::mouseReleaseEvent(QMouseEvent* event) {
  KitToolBarButton* b = Button(pressed_);
  if (!b || event->button() != Qt::LeftButton) {
    KitControlBar::mouseReleaseEvent(event);
    return;
  }
  pressed_ = -1;
  flyBy_ = -1;  // the release put the idle prompt back
  // The screen rectangle is taken while the button surely exists, and the manager holds it only
  // around RunCommand.
  const QRect screenRect(mapToGlobal(b->Rect().topLeft()), b->Rect().size());
  // Returns 0 when the release should run nothing: outside the button, not pressed, or disabled.
  const int command = b->MouseUp(b->Rect().contains(event->position().toPoint()));
  b->Invalidate();
  const QPointer<KitToolBarManager> manager = toolBarManager_;
  if (KitToolBarManager* m = manager.data(); m && command != 0 && b->Is(TBBS_CHECKBOX))
    m->SetButtonsChecked(command, b->Is(TBBS_CHECKED));
  const QPointer<KitFrameWnd> frame = Frame();
  // The idle prompt comes back even when no command runs.
  if (frame) frame->SetMessageString(AFX_IDS_IDLEMESSAGE);
  if (command == 0 || !frame) return;
  if (KitToolBarManager* m = manager.data()) m->SetLastCommandRect(screenRect);
  frame->RunCommand(command);  // may have this toolbar destroyed (later): nothing of it is used after
  if (KitToolBarManager* m = manager.data()) m->SetLastCommandRect(QRect());
}

// pressed_ is reset before the check, so a stale index never outlives a cancel.
void KitCustomToolBar::CancelPress() {
  KitToolBarButton* b = Button(pressed_);
  pressed_ = -1;
  if (!b) return;
  b->Cancel();
  b->Invalidate();
  if (KitFrameWnd* frame = Frame()) frame->SetMessageString(AFX_IDS_IDLEMESSAGE);
}

// Moves TBBS_HOT from the old button to the new one. An index with no button leaves none hot, e.g.
// 7 on three buttons gives -1, and the poll timer runs only while a button is hot.
void KitCustomToolBar::SetHot(int index) {
  if (index == hot_) return;
  if (KitToolBarButton* old = Button(hot_)) {
    old->SetStyle(old->Style() & ~TBBS_HOT);
    old->Invalidate();
  }
  hot_ = index;
  if (KitToolBarButton* b = Button(hot_)) {
    b->SetStyle(b->Style() | TBBS_HOT);
    b->Invalidate();
    if (!hotTimer_->isActive()) hotTimer_->start(gui::CurrentDurations().hotTracking);
  } else {
    hot_ = -1;
    hotTimer_->stop();
  }
}

// Clears the hot button once the pointer is outside, the application is inactive or an Alt-drag
// runs, even without a leave event.
void KitCustomToolBar::TrackHot() {
  const QPoint at = mapFromGlobal(QCursor::pos());
  if (!QApplication::activeWindow() || altDrag_ || !rect().contains(at)) {
    SetHot(-1);
    return;
  }
  const int index = ButtonAt(at);
  const KitToolBarButton* b = Button(index);
  SetHot(b && !b->IsSeparator() && !b->Is(TBBS_DISABLED) ? index : -1);
}

void KitCustomToolBar::ShowFlyBy(int index) {
  if (index == flyBy_) return;
  flyBy_ = index;
  if (KitFrameWnd* frame = Frame()) frame->SetMessageString(index >= 0 ? Button(index)->Id() : AFX_IDS_IDLEMESSAGE);
}

void KitCustomToolBar::leaveEvent(QEvent* event) {
  SetHot(-1);
  // While a button is pressed, its prompt stays until release or cancel.
  if (pressed_ < 0) ShowFlyBy(-1);
  KitControlBar::leaveEvent(event);
}

void KitCustomToolBar::changeEvent(QEvent* event) {
  // Losing activation cancels a press, so a button never stays sunken without its release.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) CancelPress();
  KitControlBar::changeEvent(event);
}

bool KitCustomToolBar::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      // Announced once the current event is handled, and only when it changed:
      // moving to another dock bar hides and shows the toolbar on the way.
      if (!visibilityCheckQueued_) {
        visibilityCheckQueued_ = true;
        QMetaObject::invokeMethod(this, gui::Guarded([this] {
                                    visibilityCheckQueued_ = false;
                                    if (const bool shown = !isHidden(); shown != shownNotified_) {
                                      shownNotified_ = shown;
                                      Notify(shown ? kBarShown : kBarHidden);
                                    }
                                  }),
                                  Qt::QueuedConnection);
      }
      break;
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const KitToolBarButton* b = Button(ButtonAt(help->pos()));
      // A tool tip over a button is consumed even when the frame gives no text, in which case any
      // shown tip is hidden.
      if (b && !b->IsSeparator() && (GetBarStyle() & CBRS_TOOLTIPS)) {
        const QString tip = Frame() ? Frame()->CommandToolTip(b->Id()) : QString();
        if (!tip.isEmpty()) QToolTip::showText(help->globalPos(), tip, this, b->Rect());
        else QToolTip::hideText();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return KitControlBar::event(event);
}

}  // namespace ostrane::toolkit
