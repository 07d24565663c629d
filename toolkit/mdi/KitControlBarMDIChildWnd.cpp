#include "toolkit/mdi/KitControlBarMDIChildWnd.h"

#include "platform/gui/SlotGuard.h"
#include "toolkit/controlbars/BarDrawingValues.h"
#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/mdi/KitMDIFrameWnd.h"

#include <QCloseEvent>
#include <QMdiArea>

namespace ostrane::toolkit {

namespace {

const char* const kBarChildTitle = "Docked Window";

QSize Borders() {
  const BarDrawingValues& v = BarDrawingValues::Get();
  return {2 * v.borderX, 2 * v.borderY};
}

}  // namespace

KitControlBarMDIChildWnd::KitControlBarMDIChildWnd() {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromLatin1(kBarChildTitle));
}

KitControlBarMDIChildWnd::~KitControlBarMDIChildWnd() {
  if (dockBar_) disconnect(dockBar_, nullptr, this, nullptr);
}

bool KitControlBarMDIChildWnd::Create(KitMDIFrameWnd* frame, unsigned style) {
  if (!frame || dockBar_) return false;
  frame->MdiArea()->addSubWindow(this);
  // Made once the window is in the frame's area, so that it joins the frame's bars.
  const unsigned alignment = (style & CBRS_ALIGN_LEFT) ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP;
  dockBar_ = new KitDockBar(this, alignment | (style & CBRS_FLOAT_MULTI), AFX_IDW_DOCKBAR_FLOAT);
  dockBar_->SetMDIChild(true);
  setWidget(dockBar_);
  dockBar_->show();
  connect(dockBar_, &KitDockBar::floatingBarsChanged, this, gui::Guarded([this] { BarsChanged(); }));
  return true;
}

ControlBar* KitControlBarMDIChildWnd::FirstBar() const {
  if (!dockBar_) return nullptr;
  const BarArray<ControlBar>& bars = dockBar_->Bars();
  for (int i = 0; i < bars.Size(); ++i)
    if (ControlBar* bar = bars.BarAt(i)) return bar;
  return nullptr;
}

QSize KitControlBarMDIChildWnd::ClientSizeFor(const ControlBar* bar) const {
  const auto* kit = qobject_cast<const KitControlBar*>(bar);
  const QSize size = kit ? kit->FloatSize() : bar->size();
  return (size - Borders()).expandedTo(QSize(1, 1));
}

void KitControlBarMDIChildWnd::RecalcLayout() {
  if (inLayout_ || !dockBar_) return;
  inLayout_ = true;
  if (ControlBar* bar = FirstBar()) {
    // The window's frame (its title bar and edges) around the bar's room.
    const QMargins m = contentsMargins();
    resize(ClientSizeFor(bar) + QSize(m.left() + m.right(), m.top() + m.bottom()));
  }
  PlaceBars();
  setWindowTitle(dockBar_->windowTitle().isEmpty() ? QString::fromLatin1(kBarChildTitle) : dockBar_->windowTitle());
  inLayout_ = false;
}

void KitControlBarMDIChildWnd::PlaceBars() {
  // One bar fills the window's room; several lie in rows at their own sizes.
  if (dockBar_->BarCount() == 1) {
    if (ControlBar* bar = FirstBar()) bar->setGeometry(dockBar_->rect());
  } else {
    dockBar_->LayoutRows(QRect());
  }
}

void KitControlBarMDIChildWnd::OnActivated() {
  if (KitMDIFrameWnd* frame = Frame()) frame->ActivateBarChild(this);
}

void KitControlBarMDIChildWnd::BarsChanged() {
  if (!dockBar_) return;
  if (dockBar_->BarCount() == 0) {
    hide();
    deleteLater();
    return;
  }
  if (dockBar_->VisibleBars().isEmpty()) {
    // Kept restored while hidden, so that it comes back as it was.
    if (isMaximized() || isMinimized()) showNormal();
    hide();
    if (KitMDIFrameWnd* frame = Frame(); frame && frame->ActiveBarChild() == this) frame->ActivateBarChild(nullptr);
    return;
  }
  if (isHidden()) {
    RecalcLayout();
    if (KitMDIFrameWnd* frame = Frame()) frame->ShowWithoutActivating(this);
  }
}

void KitControlBarMDIChildWnd::resizeEvent(QResizeEvent* event) {
  KitMDIChildWnd::resizeEvent(event);
  if (!dockBar_) return;
  if (!(dockBar_->GetBarStyle() & CBRS_FLOAT_MULTI)) {
    if (auto* bar = qobject_cast<KitControlBar*>(FirstBar())) {
      const QSize size = dockBar_->size() + Borders();
      bar->CalcDynamicLayout(size.width(), LM_COMMIT);
      bar->CalcDynamicLayout(size.height(), LM_LENGTHY | LM_COMMIT);
    }
  }
  PlaceBars();
}

void KitControlBarMDIChildWnd::moveEvent(QMoveEvent* event) {
  KitMDIChildWnd::moveEvent(event);
  RecordFloatPosition();
}

void KitControlBarMDIChildWnd::RecordFloatPosition() {
  // On the screen, where a floating frame for the bar would go and where the bar comes back to.
  if (auto* bar = qobject_cast<KitControlBar*>(FirstBar()); bar && bar->DragContext() && parentWidget())
    bar->DragContext()->mruFloatPos = parentWidget()->mapToGlobal(pos());
}

void KitControlBarMDIChildWnd::closeEvent(QCloseEvent* event) {
  ControlBar* bar = FirstBar();
  if (!bar || (dockBar_->GetBarStyle() & CBRS_FLOAT_MULTI)) {
    KitMDIChildWnd::closeEvent(event);
    return;
  }
  // The close box hides the bar; the window waits, restored, for it to be shown again.
  event->ignore();
  if (isMaximized() || isMinimized()) showNormal();
  for (ControlBar* shown : dockBar_->VisibleBars()) shown->ShowControlBar(false);
}

}  // namespace ostrane::toolkit
