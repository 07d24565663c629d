/*
 * Runs the bar drags and floating-frame resizes that DragLoop tracks, and the docking toggle.
 * StartDrag and StartResize set mode_, capture the start state and call Begin. DragLoop then feeds
 * OnMove and OnModifiersChanged, which route to TrackDrag or TrackResize, and OnEnd finishes
 * through EndDrag or EndResize. A drag only moves outline_ until it ends, while a resize commits
 * layouts as it goes and a cancel puts the saved sizes back. Accepted drags record the mru fields
 * that ToggleDocking and ReDockAtMRU reuse.
 */
#include "toolkit/docking/KitBarDragContext.h"

#include "platform/gui/SystemColors.h"
#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"

#include <algorithm>

namespace ostrane::toolkit {

using gui::GetSystemMetrics;

namespace {

QRect ScreenRectOf(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// Where a dock bar takes drops: its window, and an empty one (no thickness) as a
// line one pixel thick along the frame's side, so that a side without bars can
// take a bar dragged across it.
QRect DropSiteOf(const KitDockBar* dock) {
  QRect site = ScreenRectOf(dock);
  if (site.width() == 0) site.setWidth(1);
  if (site.height() == 0) site.setHeight(1);
  return site;
}

// A floating frame's outline: its sizing border less one pixel, in half-tone.
QSize FloatingOutlineThickness() {
  return QSize(std::max(1, GetSystemMetrics(gui::SM_CXFRAME) - 1), std::max(1, GetSystemMetrics(gui::SM_CYFRAME) - 1));
}

// A bar counts as floating here only if its dock bar is a floating one whose parent is a
// KitMiniDockFrameWnd; otherwise the result is null.
KitMiniDockFrameWnd* FloatingFrameOf(const ControlBar* bar) {
  KitDockBar* dock = bar->DockBar();
  return dock && dock->IsFloatingDockBar() ? qobject_cast<KitMiniDockFrameWnd*>(dock->parentWidget()) : nullptr;
}

}  // namespace

KitBarDragContext::KitBarDragContext(KitControlBar* bar) : bar_(bar) {}

KitBarDragContext::~KitBarDragContext() = default;

unsigned KitBarDragContext::FloatStyle() const {
  return FloatStyleFor((bar_->GetBarStyle() & CBRS_SIZE_DYNAMIC) != 0, bar_->IsHorzDocked(), Flipped());
}

// ---- Bar drag ----------------------------------------------------------------------------------

void KitBarDragContext::InitDragRects(const QPoint& globalPos) {
  // Four candidate sizes: docked along a horizontal or a vertical edge, and the floating frame
  // around the bar at its most recently used width, lying horizontally or vertically.
  const QSize horz = bar_->CalcDynamicLayout(0, LM_HORZ | LM_HORZDOCK);
  const QSize vert = bar_->CalcDynamicLayout(0, LM_VERTDOCK);
  const QSize floatHorz = KitMiniDockFrameWnd::FrameSizeFor(bar_->CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH));
  const QSize floatVert = KitMiniDockFrameWnd::FrameSizeFor(bar_->CalcDynamicLayout(0, LM_MRUWIDTH));
  const bool horizontal = bar_->IsHorzDocked();
  QPoint corner;
  // From a floating frame, the frame's current rectangle serves the orientation it has now, and
  // the docked rectangles start at its corner.
  if (KitMiniDockFrameWnd* mini = FloatingFrameOf(bar_)) {
    const QRect frame = ScreenRectOf(mini);
    corner = frame.topLeft();
    floatHorz_ = horizontal ? frame : QRect(corner, floatHorz);
    floatVert_ = horizontal ? QRect(corner, floatVert) : frame;
    dragHorz_ = QRect(corner, horz);
    dragVert_ = QRect(corner, vert);
  } else {
    const QRect own = ScreenRectOf(bar_);
    corner = own.topLeft();
    dragHorz_ = horizontal ? own : QRect(corner, horz);
    dragVert_ = horizontal ? QRect(corner, vert) : own;
    // A bar that has no layout of its own for the other orientation keeps its
    // thickness across it, centred on the cursor.
    if (!(bar_->GetBarStyle() & (CBRS_SIZE_DYNAMIC | CBRS_SIZE_FIXED))) {
      // For example, a horizontal bar 200 by 24 with the cursor at x 500 gets a vertical rectangle
      // 24 by 200 starting at x 488.
      if (horizontal) dragVert_ = QRect(globalPos.x() - own.height() / 2, corner.y(), own.height(), own.width());
      else dragHorz_ = QRect(corner.x(), globalPos.y() - own.width() / 2, own.height(), own.width());
    }
    floatHorz_ = QRect(corner, floatHorz);
    floatVert_ = QRect(corner, floatVert);
  }
  // Each rectangle is shifted just enough to hold the cursor, so the outline stays under it.
  for (QRect* r : {&dragHorz_, &dragVert_, &floatHorz_, &floatVert_}) *r = MovedToContain(*r, globalPos);
}

void KitBarDragContext::StartDrag(const QPoint& globalPos, Qt::KeyboardModifiers modifiers) {
  KitFrameWnd* frame = bar_->Frame();
  if (!frame || IsTracking()) return;
  mode_ = Mode::kDrag;
  frame->SetMessageString(ID_KIT_DRAG_PROMPT);
  wasFloating_ = bar_->IsFloating();
  start_ = last_ = globalPos;
  candidate_ = nullptr;
  InitDragRects(globalPos);
  // Each frame dock bar's drop tracking is reset before the first TrackDrag asks it for a drop
  // rectangle.
  for (const DockBarSide& side : kDockBarSides)
    if (KitDockBar* dock = frame->DockBarOf(side.id)) dock->ResetDropTracking();
  Begin(modifiers);
  TrackDrag();
}

void KitBarDragContext::OnMove(const QPoint& globalPos) {
  if (mode_ == Mode::kResize) {
    TrackResize(globalPos);
    return;
  }
  // All four rectangles move by the cursor's step, which keeps the place where the bar was
  // grabbed.
  const QPoint delta = globalPos - last_;
  last_ = globalPos;
  for (QRect* r : {&dragHorz_, &dragVert_, &floatHorz_, &floatVert_}) r->translate(delta);
  TrackDrag();
}

void KitBarDragContext::OnModifiersChanged() {
  if (mode_ == Mode::kDrag) TrackDrag();
}

void KitBarDragContext::TrackDrag() {
  KitFrameWnd* frame = bar_->Frame();
  KitDockBar* chosen = nullptr;
  // Holding Ctrl skips docking altogether, so the outline shows the floating frame.
  if (frame && !ForcedFloating()) {
    std::vector<DockSite> sites;
    std::vector<KitDockBar*> docks;
    for (const DockBarSide& side : kDockBarSides) {
      KitDockBar* dock = frame->DockBarOf(side.id);
      if (!dock || !dock->isVisible()) continue;
      // Site indexes match docks, so the chosen index maps straight back to its dock bar.
      sites.push_back({side.style & CBRS_ALIGN_ANY, DropSiteOf(dock)});
      docks.push_back(dock);
    }
    DragState state{dragHorz_, dragVert_, last_, bar_->IsHorzDocked(), Flipped(), bar_->DockingAllowed()};
    const int site = ChooseDockSite(sites, state);
    if (site >= 0) chosen = docks[site];
  }
  // A dock bar newly under the bar starts a fresh drop and does not reuse a rectangle cached on an
  // earlier pass.
  if (chosen != candidate_ && chosen) chosen->ResetDropTracking();
  candidate_ = chosen;
  if (chosen) {
    // The dock bar's own orientation picks which drag rectangle it places.
    dropRect_ = chosen->DropRect(bar_, chosen->IsHorizontal() ? dragHorz_ : dragVert_, last_);
    outline_.Show(dropRect_, QSize(1, 1), false);
  } else {
    const QRect floating = FloatStyle() == CBRS_ALIGN_TOP ? floatHorz_ : floatVert_;
    outline_.Show(floating, FloatingOutlineThickness(), true);
  }
}

void KitBarDragContext::EndDrag() {
  KitFrameWnd* frame = bar_->Frame();
  if (!frame) return;
  KitDockBar* dock = candidate_;
  // A bar that was floating docks only after a move of more than 4 pixels, so a click on its
  // caption does not dock it.
  if (dock && (!wasFloating_ || MovedEnoughToDock(start_, last_))) {
    if (!dock->IsFloatingDockBar()) {
      mruDockId = dock->BarId();
      // Stored in the dock bar's client coordinates; ToggleDocking and ReDockAtMRU map it back to
      // the screen.
      mruDockPos = QRect(dock->mapFromGlobal(dropRect_.topLeft()), dropRect_.size());
    }
    if (wasFloating_) dock->SetNewcomer(bar_);
    frame->DockControlBar(bar_, dock, &dropRect_);
    frame->RecalcLayout();
    return;
  }
  const unsigned style = FloatStyle();
  const QRect floating = style == CBRS_ALIGN_TOP ? floatHorz_ : floatVert_;
  mruFloatStyle = style;
  mruFloatPos = floating.topLeft();
  frame->FloatControlBar(bar_, floating.topLeft(), style);
}

// ---- Resize of a floating frame ------------------------------------------------------------------

void KitBarDragContext::StartResize(unsigned edges, const QPoint& globalPos) {
  KitMiniDockFrameWnd* mini = FloatingFrameOf(bar_);
  if (!mini || edges == 0 || IsTracking()) return;
  mode_ = Mode::kResize;
  edges_ = edges;
  start_ = globalPos;
  startFrame_ = resizeRect_ = ScreenRectOf(mini);
  // Kept so that EndResize can undo the sizes that LM_COMMIT changes while tracking.
  savedFloatSize_ = bar_->FloatSize();
  savedMRUWidth_ = bar_->MRUWidth();
  Begin({});
}

void KitBarDragContext::TrackResize(const QPoint& globalPos) {
  // Every step works from startFrame_ and the total move since the press, not from the previous
  // step.
  const QPoint d = globalPos - start_;
  QRect r = startFrame_;
  // The clamps stop the grabbed edges from crossing the opposite ones: a startFrame_ 200 wide at x
  // 100 whose right edge is dragged by -50 ends at right 249, 150 wide.
  if (edges_ & kEdgeLeft) r.setLeft(std::min(r.left() + d.x(), r.right()));
  if (edges_ & kEdgeRight) r.setRight(std::max(r.right() + d.x(), r.left() - 1));
  if (edges_ & kEdgeTop) r.setTop(std::min(r.top() + d.y(), r.bottom()));
  if (edges_ & kEdgeBottom) r.setBottom(std::max(r.bottom() + d.y(), r.top() - 1));
  const QMargins m = KitMiniDockFrameWnd::FrameMargins();
  // The bar is offered the frame's inside, with the margins taken off and never below zero.
  const int width = std::max(0, r.width() - m.left() - m.right());
  const int height = std::max(0, r.height() - m.top() - m.bottom());
  QSize size;
  // A freely resizing bar takes the width first and then the height; otherwise the grabbed edge
  // decides whether the width or the height leads.
  if (bar_->ResizesFreely()) {
    bar_->CalcDynamicLayout(width, LM_COMMIT);
    size = bar_->CalcDynamicLayout(height, LM_LENGTHY | LM_COMMIT);
  } else if (edges_ & (kEdgeLeft | kEdgeRight)) {
    size = bar_->CalcDynamicLayout(width, LM_HORZ | LM_COMMIT);
  } else {
    size = bar_->CalcDynamicLayout(height, LM_HORZ | LM_LENGTHY | LM_COMMIT);
  }
  // The frame around the size the bar took, held at the edges that were not grabbed.
  const QSize frameSize = KitMiniDockFrameWnd::FrameSizeFor(size);
  QRect fitted(startFrame_.topLeft(), frameSize);
  // Grabbing the left or top edge anchors the opposite edge, so the frame grows or shrinks toward
  // the cursor.
  if (edges_ & kEdgeLeft) fitted.moveRight(startFrame_.right());
  if (edges_ & kEdgeTop) fitted.moveBottom(startFrame_.bottom());
  resizeRect_ = fitted;
  outline_.Show(resizeRect_, FloatingOutlineThickness(), true);
}

void KitBarDragContext::EndResize(bool accepted) {
  if (!accepted) {
    // The sizes committed while tracking go back.
    bar_->SetFloatSize(savedFloatSize_);
    bar_->SetMRUWidth(savedMRUWidth_);
    return;
  }
  // Refloats at the corner of the tracked rectangle, horizontal and dynamic, keeping the bar's
  // CBRS_FLOAT_MULTI bit.
  if (KitFrameWnd* frame = bar_->Frame())
    frame->FloatControlBar(bar_, resizeRect_.topLeft(),
                           CBRS_ALIGN_TOP | CBRS_SIZE_DYNAMIC | (bar_->GetBarStyle() & CBRS_FLOAT_MULTI));
}

void KitBarDragContext::OnEnd(bool accepted) {
  // mode_ is cleared before the end work, so IsDragging and IsResizing already read false during
  // it.
  const Mode mode = mode_;
  mode_ = Mode::kNone;
  outline_.Hide();
  if (mode == Mode::kResize) {
    EndResize(accepted);
    return;
  }
  if (accepted) EndDrag();
  candidate_ = nullptr;
  if (KitFrameWnd* frame = bar_->Frame()) frame->SetMessageString(AFX_IDS_IDLEMESSAGE);
}

// ---- Toggle docking ------------------------------------------------------------------------------

void KitBarDragContext::ToggleDocking() {
  KitFrameWnd* frame = bar_->Frame();
  if (!frame || IsTracking()) return;
  if (!bar_->IsFloating()) {
    // The width the bar has in its row is saved so that ReDockAtMRU can give it back.
    bar_->SaveProportionalWidth();
    QPoint at = mruFloatPos;
    // mruFloatPos starts at (-1, -1), so a negative coordinate means no float position is known
    // yet.
    if (at.x() < 0 || at.y() < 0) {
      // Never floated yet: where it was docked last.
      KitDockBar* dock = frame->DockBarOf(mruDockId);
      if (!dock) dock = bar_->DockBar();
      // Falls back to the bar's current dock bar, and then to the bar's own screen corner.
      at = dock ? dock->mapToGlobal(mruDockPos.topLeft()) : bar_->mapToGlobal(QPoint(0, 0));
    }
    frame->FloatControlBar(bar_, at, mruFloatStyle);
    return;
  }
  if ((bar_->DockingAllowed() & CBRS_ALIGN_ANY) == 0) return;
  ReDockAtMRU();
}

void KitBarDragContext::ReDockAtMRU() {
  KitFrameWnd* frame = bar_->Frame();
  if (!frame) return;
  bar_->SetProportionalWidth(bar_->SavedProportionalWidth());
  KitDockBar* dock = frame->DockBarOf(mruDockId);
  // A null mruDockPos, as the default empty QRect is, leaves the place to ReDockControlBar without
  // a rectangle.
  if (dock && !mruDockPos.isNull()) {
    QRect rect(dock->mapToGlobal(mruDockPos.topLeft()), mruDockPos.size());
    if (bar_->GetBarStyle() & CBRS_BORDER_TOP) rect.setRight(rect.right() + 1);
    frame->ReDockControlBar(bar_, dock, &rect);
  } else {
    frame->ReDockControlBar(bar_, dock);
  }
  frame->RecalcLayout();
}

}  // namespace ostrane::toolkit
