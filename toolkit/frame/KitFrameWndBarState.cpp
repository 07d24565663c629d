// Saving and restoring the arrangement of a frame's bars.

#include "toolkit/frame/KitFrameWnd.h"

#include "platform/diag/Profile.h"
#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"
#include "toolkit/state/AppProfile.h"
#include "toolkit/state/KitDockState.h"
#include "toolkit/toolbars/KitControlBarManager.h"

#include <QGuiApplication>
#include <QScreen>

namespace ostrane::toolkit {
namespace {

KitMiniDockFrameWnd* FloatingFrameOf(const KitDockBar* dock) {
  return dock->IsFloatingDockBar() ? qobject_cast<KitMiniDockFrameWnd*>(dock->parentWidget()) : nullptr;
}

void CaptureDockBar(const KitDockBar& dock, KitControlBarInfo& info) {
  info.dockBar = true;
  info.barId = dock.BarId();
  info.barIds = dock.BarIds();
  info.style = dock.GetBarStyle();
  info.horz = dock.IsHorizontal();
  if (const KitMiniDockFrameWnd* mini = FloatingFrameOf(&dock)) {
    info.floating = true;
    // A floating frame shows exactly while it holds a visible bar; its own
    // window may already be closed when the program saves on its way out.
    info.visible = !dock.VisibleBars().isEmpty();
    info.pos = mini->pos();
  } else {
    info.visible = !dock.isHidden();
  }
}

void CapturePlainBar(const ControlBar& bar, KitControlBarInfo& info) {
  info.barId = bar.BarId();
  info.visible = !bar.isHidden();
  info.floating = bar.IsFloating();
  info.horz = !bar.IsVertDocked();
  info.style = bar.GetBarStyle();
  if (bar.DockBar()) info.pos = bar.pos();
}

bool IsFloatingDockBarRecord(const KitControlBarInfo& record) {
  return record.dockBar && record.floating && record.barId == AFX_IDW_DOCKBAR_FLOAT;
}

}  // namespace

KitDockBar* KitFrameWnd::MakeFloatingDockBar(const KitControlBarInfo& record) {
  auto* mini = new KitMiniDockFrameWnd(this, record.horz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT, false);
  mini->move(record.pos);
  return mini->DockBar();
}

void KitFrameWnd::FloatUnplacedBar(const KitControlBarInfo& record) {
  QPoint at = record.mruFloatPos;
  if (!record.docking || at.x() < 0 || at.y() < 0) at = mapToGlobal(layoutRect_.topLeft() + QPoint(5, 5));
  FloatControlBar(record.bar, at, record.horz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT);
}

void KitFrameWnd::LoadBarState(const QString& prefix) {
  KitDockState state(manager_);
  state.LoadState(Profile(AppProfileFile()), prefix.toStdString());
  SetDockState(state);
}

bool KitFrameWnd::SaveBarState(const QString& prefix) const {
  KitDockState state(manager_);
  GetDockState(state);
  Profile profile(AppProfileFile());
  state.SaveState(profile, prefix.toStdString());
  return profile.Save();
}

void KitFrameWnd::GetDockState(KitDockState& state) const {
  state.Clear();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) state.screenSize = screen->size();
  for (ControlBar* bar : ControlBars()) {
    KitControlBarInfo& info = state.AddRecord();
    info.bar = bar;
    if (auto* dock = qobject_cast<KitDockBar*>(bar)) CaptureDockBar(*dock, info);
    else if (auto* kit = qobject_cast<KitControlBar*>(bar)) kit->GetBarInfo(info);
    else CapturePlainBar(*bar, info);
  }
}

void KitFrameWnd::SetDockState(KitDockState& state) {
  auto& records = state.bars;
  // 1: floating frames made again, the other bars found or made.
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < records.size(); ++i) {
    KitControlBarInfo& record = *records[i];
    record.bar = nullptr;
    if (IsFloatingDockBarRecord(record)) {
      record.bar = MakeFloatingDockBar(record);
    } else if (!record.dockBar) {
      record.bar = GetControlBar(record.barId);
      if (!record.bar && manager_) record.bar = manager_->CreateMissingBar(record);
    } else {
      record.bar = DockBarOf(record.barId);
    }
    if (!record.bar) missing.push_back(i);
    else if (auto* kit = qobject_cast<KitControlBar*>(record.bar)) kit->SetMRUWidth(record.mruWidth);
  }
  // 2: records without a bar go.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(*it));
  // 3: each record applied to its bar; a dock bar's record brings its bars.
  for (const auto& record : records) {
    if (auto* dock = qobject_cast<KitDockBar*>(record->bar)) dock->RestoreBars(record->barIds);
    else if (auto* kit = qobject_cast<KitControlBar*>(record->bar)) kit->SetBarInfo(*record);
    else record->bar->setVisible(record->visible);
  }
  // 4: extended styles; floating frames laid out where they were (on a screen) and shown.
  for (const auto& record : records) {
    if (auto* kit = qobject_cast<KitControlBar*>(record->bar)) kit->SetExtendedBarStyle(record->exStyle, false);
    auto* dock = qobject_cast<KitDockBar*>(record->bar);
    if (KitMiniDockFrameWnd* mini = dock ? FloatingFrameOf(dock) : nullptr) {
      if (dock->BarCount() == 0) {
        mini->DestroyLater();
        continue;
      }
      const auto* first = qobject_cast<const KitControlBar*>(mini->FirstBar());
      mini->SetSizable(first && (first->GetBarStyle() & CBRS_SIZE_DYNAMIC) && first->ResizesFreely());
      mini->MoveAndSizeToFit(record->pos);
      if (!dock->VisibleBars().isEmpty()) mini->ShowWithoutActivating();
      else mini->hide();
    }
    if (KitDockBar* holder = record->bar->DockBar()) holder->AddToRedrawList(record->bar);
  }
  // A bar made from its record that no dock bar took (its dock bar's record
  // lost or damaged) floats, rather than lying unplaced over the frame.
  for (const auto& record : records)
    if (!qobject_cast<KitDockBar*>(record->bar) && !record->bar->DockBar()) FloatUnplacedBar(*record);
  DelayRecalcLayout();
}

}  // namespace ostrane::toolkit
