/*
 * Extends the bar frame with a document area in which bars can live as bar windows beside the
 * document windows. The frame tracks the active window, forwards commands to it and shows its
 * title and menus. MakeMDIChild and ToggleMDIChild move bars into bar windows made by a
 * replaceable factory, and every docking or floating call tells the bar first. Activation reaches
 * the frame through ActivateBarChild and DocumentChildActivated and is ignored while
 * WithoutActivation sets quietShow_. Windows that hide or go away trigger a queued
 * SyncActiveWindow, and the saved dock state records bar windows as floating document windows and
 * puts them back.
 */
#include "toolkit/mdi/KitMDIFrameWnd.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/mdi/KitControlBarMDIChildWnd.h"
#include "toolkit/mdi/KitMDIChildWnd.h"
#include "toolkit/state/KitControlBarInfo.h"
#include "toolkit/state/KitDockState.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <new>

namespace ostrane::toolkit {

namespace {

const char* const kMDIChildText = "Show as Document Window";

}  // namespace

// Delegates to the other constructor so the frame always has an area; the destructor deletes it.
KitMDIFrameWnd::KitMDIFrameWnd(QWidget* parent) : KitMDIFrameWnd(new QMdiArea, parent) {}

KitMDIFrameWnd::KitMDIFrameWnd(QMdiArea* area, QWidget* parent) : KitFrameWnd(parent), area_(area) {
  area_->setObjectName(QStringLiteral("mdiClient"));
  SetClientWidget(area_);
  // The default factory; CreateBarChildFrame throws bad_alloc when the factory is empty or yields
  // null.
  barChildFactory_ = [] { return new KitControlBarMDIChildWnd; };
  // Registers the forwarder that passes commands to the active window's own map.
  AddCommandTarget(&childCommands_, true);
  // Every bar's context menu passes through ExtendBarContextMenu.
  connect(this, &KitFrameWnd::barContextMenu, this,
          gui::Guarded([this](KitControlBar* bar, QMenu* menu) { ExtendBarContextMenu(bar, menu); }));
}

KitMDIFrameWnd::~KitMDIFrameWnd() {
  // Unregistered first, so the frame's targets stop pointing at the member being destroyed.
  RemoveCommandTarget(&childCommands_);
  // The area's windows go before the frame's parts they would call back into.
  delete area_;
}

// ---- Bar windows ---------------------------------------------------------------------------------

KitControlBarMDIChildWnd* KitMDIFrameWnd::CreateBarChildFrame(unsigned style) {
  KitControlBarMDIChildWnd* child = barChildFactory_ ? barChildFactory_() : nullptr;
  if (!child) throw std::bad_alloc();
  // A window whose Create fails is deleted here and the caller gets null.
  if (!child->Create(this, style)) {
    delete child;
    return nullptr;
  }
  return child;
}

KitControlBarMDIChildWnd* KitMDIFrameWnd::BarChildOf(const ControlBar* bar) const {
  KitDockBar* dock = bar ? bar->DockBar() : nullptr;
  // A bar counts as being in a bar window only when its dock bar is marked as a document window's;
  // the dock bar's parent is then the window.
  if (!dock || !dock->IsMDIChild()) return nullptr;
  return qobject_cast<KitControlBarMDIChildWnd*>(dock->parentWidget());
}

QList<KitControlBarMDIChildWnd*> KitMDIFrameWnd::BarChildren() const {
  QList<KitControlBarMDIChildWnd*> children;
  // Kept in the area's default creation order.
  for (QMdiSubWindow* window : area_->subWindowList())
    if (auto* child = qobject_cast<KitControlBarMDIChildWnd*>(window)) children.append(child);
  return children;
}

void KitMDIFrameWnd::MakeMDIChild(KitControlBar* bar, int x, int y, unsigned style) {
  // The bar is told before it leaves its current place.
  bar->OnBeforeMDIChild();
  QWidget* viewport = area_->viewport();
  ChildPoint at;
  // A negative coordinate means no screen position: the cascade gives one and advances for the
  // next bar. Otherwise the screen point is mapped into the viewport.
  if (x < 0 || y < 0) {
    at = nextPosition_;
    nextPosition_ = toolkit::NextBarChildPosition(nextPosition_, viewport->width(), viewport->height());
  } else {
    const QPoint local = viewport->mapFromGlobal(QPoint(x, y));
    at = {local.x(), local.y()};
  }
  // In a 400x300 viewport, (500, -10) becomes (399, 0).
  at = ClampIntoArea(at, viewport->width(), viewport->height());

  const bool horizontal = (bar->GetBarStyle() & CBRS_SIZE_DYNAMIC) || !(style & CBRS_ALIGN_LEFT);
  // A bar already alone in a bar window of the same orientation is only moved and laid out again,
  // not given a new window.
  if (KitControlBarMDIChildWnd* current = BarChildOf(bar);
      current && current->DockBar()->BarCount() == 1 && current->DockBar()->IsHorizontal() == horizontal) {
    current->move(at.x, at.y);
    current->RecalcLayout();
    return;
  }
  if (bar->GetBarStyle() & CBRS_SIZE_DYNAMIC) style = CBRS_ALIGN_TOP | CBRS_SIZE_DYNAMIC | (style & CBRS_FLOAT_MULTI);
  // Creating, docking and showing happen with activation muted, so the document that was active
  // stays active.
  WithoutActivation([&] {
    KitControlBarMDIChildWnd* child = CreateBarChildFrame(style);
    if (!child) return;
    child->DockBar()->DockControlBar(bar);
    child->RecalcLayout();
    child->move(at.x, at.y);
    // The window stays hidden unless the bar is shown; BarsChanged shows it later.
    if (bar->IsShownInRow()) ShowWithoutActivating(child);
  });
}

void KitMDIFrameWnd::WithoutActivation(const std::function<void()>& body) {
  // The area activates windows it is given and shows: the active one is given
  // back, and the windows' activation calls meanwhile change nothing.
  if (quietShow_) {
    body();
    return;
  }
  const QPointer<QMdiSubWindow> previous = area_->activeSubWindow();
  quietShow_ = true;
  // The restore runs in a destructor, so the flag is cleared and the previous window reactivated
  // even when body throws; if that window was destroyed, the QPointer is null.
  struct Restore {
    KitMDIFrameWnd* frame;
    const QPointer<QMdiSubWindow>& previous;
    ~Restore() {
      if (frame->area_->activeSubWindow() != previous) frame->area_->setActiveSubWindow(previous);
      frame->quietShow_ = false;
    }
  } restore{this, previous};
  body();
}

void KitMDIFrameWnd::ShowWithoutActivating(QMdiSubWindow* child) {
  WithoutActivation([child] {
    child->show();
    child->update();
  });
}

void KitMDIFrameWnd::ToggleMDIChild(KitControlBar* bar) {
  // A bar without a drag context gets EnableDocking with its current allowance; the lines below
  // use that context.
  if (!bar->DragContext()) bar->EnableDocking(bar->DockingAllowed());
  KitBarDragContext* drag = bar->DragContext();
  // Leaving a bar window: the bar goes back to floating at its recorded screen position if it
  // floated before, else to its last docked place if it may dock. A bar allowed neither stays
  // where it is.
  if (BarChildOf(bar)) {
    if (drag->prevFloating) {
      bar->SetProportionalWidth(bar->SavedProportionalWidth());
      FloatControlBar(bar, drag->mruFloatPos, drag->mruFloatStyle);
    } else if (bar->DockingAllowed() & CBRS_ALIGN_ANY) {
      drag->ReDockAtMRU();
    }
    return;
  }
  // Entering a bar window: the width is saved and whether the bar floated is remembered, so the
  // way back knows where to go.
  bar->SaveProportionalWidth();
  drag->prevFloating = bar->IsFloating();
  MakeMDIChild(bar, drag->mruFloatPos.x(), drag->mruFloatPos.y(), drag->mruFloatStyle);
}

bool KitMDIFrameWnd::OnBarCommand(KitControlBar* bar, int id) {
  // Every other id goes to the base frame.
  if (id != ID_KIT_TOGGLE_MDI_CHILD) return KitFrameWnd::OnBarCommand(bar, id);
  ToggleMDIChild(bar);
  return true;
}

void KitMDIFrameWnd::ExtendBarContextMenu(KitControlBar* bar, QMenu* menu) {
  const bool inChild = BarChildOf(bar) != nullptr;
  if (inChild)
    for (QAction* action : menu->actions())
      if (gui::MenuCommandOf(action) == ID_KIT_TOGGLE_DOCKING) action->setEnabled(false);
  if (!(bar->GetExtendedBarStyle() & KBS_MDI_CHILD_ALLOWED)) return;
  menu->addSeparator();
  gui::AddMenuCommand(*menu, ID_KIT_TOGGLE_MDI_CHILD, QString::fromLatin1(kMDIChildText));
  // The command just added is the menu's last action; it is checked while the bar is in a bar
  // window.
  QAction* toggle = menu->actions().constLast();
  toggle->setCheckable(true);
  toggle->setChecked(inChild);
}

// ---- Docking and floating: the bar is told first -----------------------------------------------

void KitMDIFrameWnd::BeforeDock(ControlBar* bar) {
  // Bars that are not KitControlBars are docked without the notice.
  if (auto* kit = qobject_cast<KitControlBar*>(bar)) kit->OnBeforeDock();
}

void KitMDIFrameWnd::DockControlBarAt(ControlBar* bar, int dockBarId, int column, int row, float proportionalWidth,
                                      int length) {
  BeforeDock(bar);
  KitFrameWnd::DockControlBarAt(bar, dockBarId, column, row, proportionalWidth, length);
}

void KitMDIFrameWnd::DockControlBar(ControlBar* bar, KitDockBar* dockBar, const QRect* screenRect) {
  BeforeDock(bar);
  KitFrameWnd::DockControlBar(bar, dockBar, screenRect);
}

void KitMDIFrameWnd::ReDockControlBar(ControlBar* bar, KitDockBar* dockBar, const QRect* screenRect) {
  BeforeDock(bar);
  KitFrameWnd::ReDockControlBar(bar, dockBar, screenRect);
}

void KitMDIFrameWnd::FloatControlBar(ControlBar* bar, const QPoint& screenPoint, unsigned style) {
  if (auto* kit = qobject_cast<KitControlBar*>(bar)) kit->OnBeforeFloat();
  KitFrameWnd::FloatControlBar(bar, screenPoint, style);
}

// ---- Activation, commands, title and menu -------------------------------------------------------

void KitMDIFrameWnd::SetActiveBarChild(KitControlBarMDIChildWnd* child) {
  // Assigned before the area activates the window, so the ActivateBarChild that this activation
  // calls again finds nothing changed and returns.
  activeBarChild_ = child;
  // Null only clears the record and leaves the area's activation as it is.
  if (child && area_->activeSubWindow() != child) area_->setActiveSubWindow(child);
}

void KitMDIFrameWnd::ActivateBarChild(KitControlBarMDIChildWnd* child) {
  // Ignored while muted, so windows that are shown quietly do not take over the title and menus.
  if (quietShow_ || child == activeBarChild_) return;
  SetActiveBarChild(child);
  UpdateFrameTitle();
  UpdateFrameMenu();
  RequestIdleUpdate();
}

void KitMDIFrameWnd::DocumentChildActivated(KitMDIChildWnd* child) {
  if (quietShow_) return;
  // A document becoming active ends any bar window's claim; activeDocument_ stays as the fallback
  // for when bar windows go.
  activeDocument_ = child;
  activeBarChild_ = nullptr;
  UpdateFrameTitle();
  UpdateFrameMenu();
  RequestIdleUpdate();
}

void KitMDIFrameWnd::ChildWindowGone(KitMDIChildWnd*) {
  // Coalesces: many hides or destructions in one pass queue a single sync.
  if (syncPending_) return;
  syncPending_ = true;
  // Queued, so the window has finished hiding or being destroyed before the frame looks again.
  QMetaObject::invokeMethod(this, gui::Guarded([this] { SyncActiveWindow(); }), Qt::QueuedConnection);
}

void KitMDIFrameWnd::SyncActiveWindow() {
  syncPending_ = false;
  // Hidden windows give up their place as active; destroyed ones are already null through their
  // QPointers.
  if (const auto* bar = activeBarChild_.data(); bar && bar->isHidden()) activeBarChild_ = nullptr;
  if (const auto* document = activeDocument_.data(); document && document->isHidden()) activeDocument_ = nullptr;
  if (!activeBarChild_) {
    // The area's active window is the frame's again: the document that was
    // active before a bar window, else the one most recently active that is still shown.
    QMdiSubWindow* target = activeDocument_;
    const QList<QMdiSubWindow*> history = area_->subWindowList(QMdiArea::ActivationHistoryOrder);
    // Walks the history from its end and takes the first window still shown; when none is shown,
    // nothing is activated.
    for (auto it = history.rbegin(); !target && it != history.rend(); ++it)
      if (!(*it)->isHidden()) target = *it;
    if (target && area_->currentSubWindow() != target) area_->setActiveSubWindow(target);
  }
  UpdateFrameTitle();
  UpdateFrameMenu();
  RequestIdleUpdate();
}

KitMDIChildWnd* KitMDIFrameWnd::ActiveDocumentChild() const { return activeDocument_; }

KitMDIChildWnd* KitMDIFrameWnd::ActiveFrame() const {
  // A bar window takes precedence over the remembered document.
  if (activeBarChild_) return activeBarChild_;
  return activeDocument_;
}

bool KitMDIFrameWnd::ActiveChildCommands::RunCommand(int id) {
  KitMDIChildWnd* child = frame_.ActiveFrame();
  // With no active window, both RunCommand and UpdateCommand return false.
  return child && child->Commands().RunCommand(id);
}

bool KitMDIFrameWnd::ActiveChildCommands::UpdateCommand(CommandState& state) {
  KitMDIChildWnd* child = frame_.ActiveFrame();
  return child && child->Commands().UpdateCommand(state);
}

void KitMDIFrameWnd::SetFrameTitle(const QString& title) {
  frameTitle_ = title;
  UpdateFrameTitle();
}

void KitMDIFrameWnd::UpdateFrameTitle() {
  QString title = frameTitle_;
  // With frame title "App" and document "a.txt", gives "App - a.txt"; a maximised window or an
  // empty document title leaves "App".
  if (KitMDIChildWnd* child = ActiveFrame(); child && !child->isMaximized() && !child->DocumentTitle().isEmpty())
    title += QStringLiteral(" - ") + child->DocumentTitle();
  setWindowTitle(title);
}

void KitMDIFrameWnd::SetDefaultMenus(const QList<QMenu*>& menus) {
  defaultMenus_.clear();
  for (QMenu* menu : menus) defaultMenus_.append(menu);
  UpdateFrameMenu();
}

void KitMDIFrameWnd::UpdateFrameMenu() {
  QMenuBar* bar = MenuBar();
  if (!bar) return;
  QList<QAction*> entries;
  if (KitMDIChildWnd* child = ActiveFrame())
    for (QMenu* menu : child->Menus()) entries.append(menu->menuAction());
  if (!entries.isEmpty()) {
    // The bar's own entries are captured only when switching to window menus, so repeated updates
    // never save window menus as the frame's.
    if (!showingWindowMenus_) {
      ownMenuEntries_.clear();
      for (QAction* entry : bar->actions()) ownMenuEntries_.append(entry);
    }
    showingWindowMenus_ = true;
  } else {
    for (const QPointer<QMenu>& menu : defaultMenus_)
      if (menu) entries.append(menu->menuAction());
    if (entries.isEmpty()) {
      // No menus set for the frame: it keeps what its menu bar held.
      if (!showingWindowMenus_) return;
      for (const QPointer<QAction>& entry : ownMenuEntries_)
        if (entry) entries.append(entry);
    }
    showingWindowMenus_ = false;
  }
  // Taken off without being deleted: the entries belong to their menus and to the frame.
  for (QAction* entry : bar->actions()) bar->removeAction(entry);
  bar->addActions(entries);
  bar->update();
}

// ---- Saved state ---------------------------------------------------------------------------------

KitDockBar* KitMDIFrameWnd::MakeFloatingDockBar(const KitControlBarInfo& record) {
  // Only records of bar windows get a new bar window, oriented by the saved horizontal flag.
  if (!record.mdiChild) return KitFrameWnd::MakeFloatingDockBar(record);
  KitControlBarMDIChildWnd* child = CreateBarChildFrame(record.horz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT);
  return child ? child->DockBar() : nullptr;
}

void KitMDIFrameWnd::GetDockState(KitDockState& state) const {
  // Then changes the base records: a bar whose dock bar is a document window's is saved as
  // floating in a document window, with the window's visibility and its position in frame
  // coordinates.
  KitFrameWnd::GetDockState(state);
  for (const auto& record : state.bars) {
    auto* dock = qobject_cast<KitDockBar*>(record->bar);
    if (!dock || !dock->IsMDIChild()) continue;
    const auto* child = qobject_cast<const KitControlBarMDIChildWnd*>(dock->parentWidget());
    if (!child) continue;
    record->floating = true;
    record->mdiChild = true;
    record->visible = !child->isHidden();
    record->pos = child->mapTo(this, QPoint(0, 0));
  }
}

void KitMDIFrameWnd::SetDockState(KitDockState& state) {
  // Restoring creates and shows windows, so it runs with activation muted.
  WithoutActivation([&] { RestoreDockState(state); });
}

void KitMDIFrameWnd::RestoreDockState(KitDockState& state) {
  KitFrameWnd::SetDockState(state);
  RecalcLayout();
  // Each bar window to its saved place (frame to area coordinates, its size
  // kept), brought inside the area as new bar windows are.
  QWidget* viewport = area_->viewport();
  for (const auto& record : state.bars) {
    auto* dock = qobject_cast<KitDockBar*>(record->bar);
    auto* child = dock && dock->IsMDIChild() ? qobject_cast<KitControlBarMDIChildWnd*>(dock->parentWidget()) : nullptr;
    if (!child || !record->mdiChild) continue;
    // A bar window left empty after the restore is hidden and deleted later.
    if (dock->BarCount() == 0) {
      child->hide();
      child->deleteLater();
      continue;
    }
    child->RecalcLayout();
    // The saved position is in frame coordinates and is mapped into the viewport before clamping.
    const QPoint local = viewport->mapFrom(this, record->pos);
    const ChildPoint at = ClampIntoArea({local.x(), local.y()}, viewport->width(), viewport->height());
    child->move(at.x, at.y);
    // Shown only when one of its bars is visible.
    if (!dock->VisibleBars().isEmpty()) ShowWithoutActivating(child);
    else child->hide();
  }
}

}  // namespace ostrane::toolkit
