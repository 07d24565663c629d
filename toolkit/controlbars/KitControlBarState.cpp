// A KitControlBar's saved record: what it is filled with and how it is applied.

#include "toolkit/controlbars/KitControlBar.h"

#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"
#include "toolkit/state/KitControlBarInfo.h"
#include "toolkit/toolbars/KitControlBarManager.h"

#include <QGuiApplication>
#include <QScreen>

namespace ostrane::toolkit {
namespace {

// A remembered size no larger than the screens (less `frame`, what a window
// around it adds): a damaged profile's sizes would otherwise make windows and
// rows no one can see the end of.
QSize OnScreen(QSize size, QMargins frame = {}) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->virtualSize().shrunkBy(frame).expandedTo(QSize(0, 0)));
  return size;
}

}  // namespace

void KitControlBar::GetBarInfoEx(KitControlBarInfoEx&) const {}
void KitControlBar::SetBarInfoEx(const KitControlBarInfoEx&) {}

void KitControlBar::GetBarInfo(KitControlBarInfo& info) const {
  info.barId = BarId();
  info.bar = const_cast<KitControlBar*>(this);
  info.visible = !isHidden();
  info.floating = IsFloating();
  info.horz = IsHorzDocked() || !IsVertDocked();
  info.mruWidth = mruWidth_;
  if (DockBar()) info.pos = pos();
  if (const KitBarDragContext* drag = DragContext()) {
    info.docking = true;
    info.mruDockId = drag->mruDockId;
    info.mruDockPos = drag->mruDockPos;
    info.mruFloatStyle = drag->mruFloatStyle;
    info.mruFloatPos = drag->mruFloatPos;
    info.prevFloating = drag->prevFloating;
  }
  info.mruHorzDockSize = horzDock_;
  info.mruVertDockSize = vertDock_;
  info.mruFloatSize = float_;
  info.mruDockingState = mruDockingState_;
  info.dockingStyle = dockingAllowed_;
  // A floating bar keeps the share it had in its row.
  info.pctWidth = IsFloating() ? savedProportionalWidth_ : proportionalWidth_;
  info.style = GetBarStyle();
  info.exStyle = extendedStyle_;
  info.typeId = info.manager ? info.manager->BarTypeId(this) : 0;
  info.ex = info.manager ? info.manager->CreateInfoEx(info.typeId) : nullptr;
  if (info.ex) GetBarInfoEx(*info.ex);
}

void KitControlBar::SetBarInfo(const KitControlBarInfo& info) {
  mruWidth_ = info.mruWidth;
  horzDock_ = OnScreen(info.mruHorzDockSize);
  vertDock_ = OnScreen(info.mruVertDockSize);
  float_ = OnScreen(info.mruFloatSize, KitMiniDockFrameWnd::FrameMargins());
  mruDockingState_ = info.mruDockingState;
  EnableDocking(info.dockingStyle);
  proportionalWidth_ = info.pctWidth;
  savedProportionalWidth_ = info.pctWidth;
  // Where the bar lies (alignment, borders, floating) is its dock bar's to say.
  constexpr unsigned kPlacement = CBRS_ALIGN_ANY | CBRS_BORDER_ANY | CBRS_FLOATING;
  SetBarStyle((info.style & ~kPlacement) | (GetBarStyle() & kPlacement));
  if (info.docking) {
    if (KitBarDragContext* drag = DragContext()) {
      drag->mruDockId = info.mruDockId;
      drag->mruDockPos = info.mruDockPos;
      drag->mruFloatStyle = info.mruFloatStyle;
      drag->mruFloatPos = info.mruFloatPos;
      drag->prevFloating = info.prevFloating;
    }
  }
  if (info.ex) SetBarInfoEx(*info.ex);
  if (DockBar()) move(info.pos);
  setVisible(info.visible);
}

}  // namespace ostrane::toolkit
