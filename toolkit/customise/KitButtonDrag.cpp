#include "toolkit/customise/KitButtonDrag.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "toolkit/customise/DropRules.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"
#include "toolkit/tracking/DragOutlineTracker.h"

#include <QApplication>
#include <QCursor>

namespace ostrane::toolkit {
namespace {

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

DropBox Box(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

// The toolbar a button dropped at `screenRect` goes to: the first whose own
// window the rectangle meets, else the first whose floating frame it meets.
KitCustomToolBar* TargetAt(const KitToolBarManager& manager, const QRect& screenRect) {
  for (KitCustomToolBar* t : manager.ToolBars())
    if (t->isVisible() && ScreenRect(t).intersects(screenRect)) return t;
  return manager.ToolBarAt(screenRect);
}

}  // namespace

bool KitButtonDrag::Start(KitCustomToolBar* toolbar, int index, const QPoint& globalPos,
                          Qt::KeyboardModifiers modifiers, bool altDrag) {
  KitToolBarButton* button = toolbar->Button(index);
  KitToolBarManager* manager = toolbar->ToolBarManager();
  if (!button || button->IsSeparator() || !manager) return false;
  manager->SelectButton(toolbar, index);
  auto* drag = new KitButtonDrag(toolbar, index, (modifiers & Qt::ControlModifier) != 0, altDrag);
  drag->tracker_ = new DragOutlineTracker(button->Rect(), drag);
  connect(drag->tracker_, &DragOutlineTracker::finished, drag,
          gui::Guarded([drag](bool accepted, QRect rect) { drag->Finished(accepted, rect); }));
  if (!drag->tracker_->Track(toolbar, globalPos, modifiers)) {
    delete drag;
    return false;
  }
  return true;
}

KitButtonDrag::KitButtonDrag(KitCustomToolBar* toolbar, int index, bool copy, bool altDrag)
    : source_(toolbar), manager_(toolbar->ToolBarManager()), index_(index), id_(toolbar->Button(index)->Id()),
      copy_(copy), altDrag_(altDrag) {
  if (copy_) {
    QApplication::setOverrideCursor(Qt::DragCopyCursor);  // the copy cursor
    cursorSet_ = true;
  }
}

KitButtonDrag::~KitButtonDrag() {
  if (cursorSet_) QApplication::restoreOverrideCursor();
}

void KitButtonDrag::Finished(bool accepted, const QRect& rect) {
  deleteLater();
  if (cursorSet_) {
    QApplication::restoreOverrideCursor();
    cursorSet_ = false;
  }
  KitCustomToolBar* source = source_;
  if (!source) return;
  const QRect screenRect(source->mapToGlobal(rect.topLeft()), rect.size());
  // An Alt-drag ends before the drop, which may leave the source toolbar empty and going.
  if (altDrag_) source->EndAltDrag();
  if (!accepted) return;
  Drop(screenRect);
  // The drag took the release that would have asked for the commands' states:
  // the buttons it made learn theirs now rather than at the next click.
  if (KitToolBarManager* manager = manager_)
    if (KitFrameWnd* frame = manager->Frame()) frame->RequestIdleUpdate();
}

void KitButtonDrag::Drop(const QRect& screenRect) {
  KitToolBarManager* manager = manager_;
  KitCustomToolBar* source = source_;
  if (!manager) return;
  if (KitCustomToolBar* target = TargetAt(*manager, screenRect)) {
    DropInto(target, QRect(target->mapFromGlobal(screenRect.topLeft()), screenRect.size()), source, index_, id_, copy_,
             !altDrag_);
    return;
  }
  if (QWidget* dialog = manager->CustomizeDialog(); dialog && dialog->isVisible() && ScreenRect(dialog).intersects(screenRect))
    return;  // dropped on the dialog: it stays where it was
  if (!copy_) {
    source->RemoveButton(index_);  // a user toolbar left empty goes once this handler has returned
    return;
  }
  KitCustomToolBar* made = manager->CreateUserToolBar();
  KitFrameWnd* frame = manager->Frame();
  if (!made || !frame) {
    gui::Ui().Beep(gui::kSimpleBeep);  // every user toolbar identifier is taken
    return;
  }
  made->SetButtons({id_});
  // The floating frame placed so that the button lands where it was dropped.
  const QMargins m = KitMiniDockFrameWnd::FrameMargins();
  frame->FloatControlBar(made, screenRect.topLeft() - QPoint(m.left(), m.top()), CBRS_ALIGN_TOP);
}

int KitButtonDrag::DropInto(KitCustomToolBar* target, const QRect& clientRect, KitCustomToolBar* source,
                            int sourceIndex, int id, bool copy, bool select) {
  const bool same = source == target;
  DropInput in;
  for (int i = 0; i < target->ButtonCount(); ++i) {
    const KitToolBarButton* b = target->Button(i);
    in.items.push_back({Box(b->Rect()), b->IsSeparator(), b->Is(TBBS_WRAPPED)});
  }
  in.client = Box(target->GetInsideRect());
  in.dropped = Box(clientRect);
  in.rowHeight = target->ImageSize().height() + 7;
  in.ownIndex = same && !copy ? sourceIndex : -1;
  in.copy = copy;
  const std::vector<DropAction> plan = PlanDrop(in);
  if (plan.empty()) return -1;
  // A button moved from another toolbar leaves it first (which may empty and end a user toolbar).
  if (!same && !copy && source) source->RemoveButton(sourceIndex);
  int placed = -1;
  for (const DropAction& a : plan) {
    switch (a.step) {
      case DropStep::EraseAt: target->EraseButton(a.index, true); break;
      case DropStep::SeparatorAt: target->InsertButton(a.index, 0, true, true); break;
      case DropStep::ButtonAt:
        target->InsertButton(a.index, id, false, true);
        placed = a.index;
        break;
    }
  }
  target->Refresh();
  if (placed >= 0 && select)
    if (KitToolBarManager* manager = target->ToolBarManager()) manager->SelectButton(target, placed);
  return placed;
}

}  // namespace ostrane::toolkit
