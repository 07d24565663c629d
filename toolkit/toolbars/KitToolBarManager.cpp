/*
 * Keeps a frame's custom toolbars in step with one set of look settings and images. Toolbars are
 * not stored here: ToolBars() finds them each time among the frame's control bars, so every setter
 * walks the current list and pushes its change to each. LoadImages builds the images from a
 * `.toolbar` description and a `.bmp` picture, and GiveImages hands that same pixmap, identifier
 * list and size to a toolbar. New toolbars go through MakeToolBar, which creates them, gives them
 * images and adopts them. LoadState restores the switches first, then adopts the bars already
 * present or builds the defaults.
 */
#include "toolkit/toolbars/KitToolBarManager.h"

#include "platform/diag/Profile.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitCaptionBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"
#include "toolkit/graphics/SysColorBitmap.h"
#include "toolkit/state/AppProfile.h"
#include "toolkit/state/KitControlBarInfo.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/ToolBarResource.h"

#include <QFile>
#include <QMenuBar>
#include <QStatusBar>

namespace ostrane::toolkit {
namespace {

// The widget's rectangle in screen coordinates: its top-left mapped to the screen, with its own
// size, so toolbars can be compared with screen rectangles and placed beside one another.
QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

}  // namespace

KitToolBarManager::KitToolBarManager(KitFrameWnd* frame) : KitControlBarManager(frame) {
  // The images take the new system colours.
  connect(&gui::SystemColors::Instance(), &gui::SystemColors::changed, this, gui::Guarded([this] {
            // The current image set is reloaded so the picture is rebuilt in the new colours: the
            // large set only when large buttons are on and a large name was given. Toolbars get
            // the images only if the reload succeeded.
            if (LoadImages(largeButtons_ && !largeName_.isEmpty() ? largeName_ : normalName_))
              for (KitCustomToolBar* t : ToolBars()) GiveImages(t);
          }));
}

KitToolBarManager::~KitToolBarManager() {
  // Only toolbars still pointing at this manager are detached, so none keeps a pointer to it;
  // toolbars tied to another manager are left alone.
  for (KitCustomToolBar* t : ToolBars())
    if (t->ToolBarManager() == this) t->SetToolBarManager(nullptr);
}

void KitToolBarManager::AddToolBarDefinition(int id, const QString& title, std::vector<int> buttons,
                                             unsigned alignment, int dockBarId, int besideId, bool docked,
                                             bool visible) {
  definitions_.push_back({id, title, std::move(buttons), alignment, dockBarId, besideId, docked, visible});
}

// Both files are needed: the description, read up to 64 KiB, must parse, and the picture must
// load. Every failure returns before images_ is touched, so the previous set stays in use. Zero
// items (separators) are dropped, so image i belongs to the i-th non-zero command: items 5, 0, 7
// give ids {5, 7}.
bool KitToolBarManager::LoadImages(const QString& name) {
  if (name.isEmpty()) return false;
  QFile file(name + QStringLiteral(".toolbar"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const auto resource = ParseToolBarResource(file.read(64 * 1024));
  QPixmap bitmap;
  if (!resource || !LoadSysColorBitmap(bitmap, name + QStringLiteral(".bmp"))) return false;
  images_ = bitmap;
  imageSize_ = QSize(resource->imageWidth, resource->imageHeight);
  imageIds_.clear();
  for (int id : resource->items)
    if (id != 0) imageIds_.push_back(id);
  return true;
}

bool KitToolBarManager::LoadButtonImages(const QString& normal, const QString& large) {
  // The names are stored even when loading fails, so a later colour change or large-button switch
  // loads from them.
  normalName_ = normal;
  largeName_ = large;
  return LoadImages(normal);
}

void KitToolBarManager::GiveImages(KitCustomToolBar* toolbar) const {
  toolbar->SetImages(images_, imageIds_, imageSize_);
}

std::unique_ptr<KitToolBarButton> KitToolBarManager::CreateButton(int id) const {
  // The walk stops at the first entry without a factory, and the first entry with a matching id
  // wins. A null map or no match gives a plain button with style 0.
  for (const ButtonStyleMapEntry* e = styleMap_; e && e->create; ++e)
    if (e->id == id) return e->create(id, e->style);
  return std::make_unique<KitToolBarButton>(id, 0);
}

QList<KitCustomToolBar*> KitToolBarManager::ToolBars() const {
  QList<KitCustomToolBar*> toolbars;
  if (KitFrameWnd* frame = Frame())
    for (ControlBar* bar : frame->ControlBars())
      if (auto* t = qobject_cast<KitCustomToolBar*>(bar)) toolbars.append(t);
  return toolbars;
}

void KitToolBarManager::SetCoolLook(bool on, unsigned bits) {
  // The early return compares only the flag, so a call asking for other bits while the flag
  // already matches does nothing.
  if (on == coolLook_) return;
  coolLook_ = on;
  for (KitCustomToolBar* t : ToolBars()) {
    // On sets `bits` in each toolbar's extended style and off clears them, leaving other bits
    // alone; only a change to cool borders asks for a repaint.
    t->ModifyExtendedBarStyle(on ? 0 : bits, on ? bits : 0, false);
    if (bits & KBS_COOL_BORDERS) t->update();
  }
  if (KitFrameWnd* frame = Frame()) frame->DelayRecalcLayout();
}

void KitToolBarManager::SetToolTips(bool on) {
  if (on == toolTips_) return;
  toolTips_ = on;
  for (KitCustomToolBar* t : ToolBars())
    t->SetBarStyle(on ? t->GetBarStyle() | CBRS_TOOLTIPS : t->GetBarStyle() & ~CBRS_TOOLTIPS);
}

bool KitToolBarManager::SetLargeButtons(bool on) {
  // Already being in the asked state counts as success.
  if (on == largeButtons_) return true;
  const QString name = on && !largeName_.isEmpty() ? largeName_ : normalName_;
  // The images load before the flag changes, so a failure leaves both the size and the images as
  // they were. With no large name, turning large buttons on reloads the normal images yet still
  // records large buttons as on.
  if (!LoadImages(name)) return false;
  largeButtons_ = on;
  for (KitCustomToolBar* t : ToolBars()) {
    GiveImages(t);
    // A floating toolbar's mini frame lays itself out again at once for the new button size;
    // docked toolbars wait for the frame's delayed layout.
    if (KitDockBar* dock = t->DockBar(); dock && dock->IsFloatingDockBar())
      if (auto* mini = qobject_cast<KitMiniDockFrameWnd*>(dock->parentWidget())) mini->RecalcLayout();
  }
  if (KitFrameWnd* frame = Frame()) frame->DelayRecalcLayout();
  return true;
}

void KitToolBarManager::SetCustomizeMode(bool on) {
  if (on == customizeMode_) return;
  customizeMode_ = on;
  for (KitCustomToolBar* t : ToolBars()) t->SetCustomizeMode(on);
}

void KitToolBarManager::LoadState(const std::string& prefix) {
  const std::string section = prefix + "-ToolBarManager";
  const Profile profile(AppProfileFile());
  // Each stored value defaults to the current one, so a missing key changes nothing.
  SetToolTips(profile.GetInt(section, "ToolTips", toolTips_) != 0);
  // The stored CoolLook switch always applies both cool borders and the gripper.
  SetCoolLook(profile.GetInt(section, "CoolLook", coolLook_) != 0, KBS_COOL_BORDERS | KBS_GRIPPER);
  SetLargeButtons(profile.GetInt(section, "LargeButtons", largeButtons_) != 0);
  const QList<KitCustomToolBar*> toolbars = ToolBars();
  // Bars already in the frame are adopted; only when there are none at all are the defaults made
  // from the definitions.
  for (KitCustomToolBar* t : toolbars) Adopt(t);
  if (toolbars.isEmpty()) CreateDefaultToolBars();
}

void KitToolBarManager::SaveState(const std::string& prefix) {
  const std::string section = prefix + "-ToolBarManager";
  Profile profile(AppProfileFile());
  // The switches are stored as 1 or 0, and the profile is written out at once.
  profile.WriteInt(section, "ToolTips", toolTips_ ? 1 : 0);
  profile.WriteInt(section, "CoolLook", coolLook_ ? 1 : 0);
  profile.WriteInt(section, "LargeButtons", largeButtons_ ? 1 : 0);
  profile.Save();
}

void KitToolBarManager::Adopt(KitCustomToolBar* toolbar) {
  // Ties the toolbar to this manager and brings it into the current customise mode; both LoadState
  // and MakeToolBar rely on this.
  toolbar->SetToolBarManager(this);
  toolbar->SetCustomizeMode(customizeMode_);
}

int KitToolBarManager::BarTypeId(const ControlBar* bar) const {
  // Only custom toolbars get a type identifier for saved state, and other bars get 0; CreateInfoEx
  // and CreateMissingBar answer only to that identifier.
  return qobject_cast<const KitCustomToolBar*>(bar) ? kCustomToolBarTypeId : 0;
}

std::unique_ptr<KitControlBarInfoEx> KitToolBarManager::CreateInfoEx(int typeId) const {
  if (typeId == kCustomToolBarTypeId) return std::make_unique<KitCustomToolBarInfoEx>();
  return nullptr;
}

KitCustomToolBar* KitToolBarManager::NewToolBarObject() const { return new KitCustomToolBar; }

KitCustomToolBar* KitToolBarManager::MakeToolBar(int id, const QString& title, unsigned alignment) {
  KitFrameWnd* frame = Frame();
  if (!frame) return nullptr;
  // The bar style is the base style, plus fly-by and tool tips while they are on. Null comes back
  // when there is no frame or NewToolBarObject gives no object.
  unsigned style = kToolBarStyle;
  if (flyBy_) style |= CBRS_FLYBY;
  if (toolTips_) style |= CBRS_TOOLTIPS;
  KitCustomToolBar* toolbar = NewToolBarObject();
  if (!toolbar) return nullptr;
  toolbar->SetToolBarManager(this);
  toolbar->CreateToolBar(coolLook_ ? KBS_COOL_BORDERS | KBS_GRIPPER : 0, frame, style, id, title);
  GiveImages(toolbar);
  toolbar->EnableDocking(alignment);
  Adopt(toolbar);
  return toolbar;
}

ControlBar* KitToolBarManager::CreateMissingBar(const KitControlBarInfo& record) {
  if (record.typeId != kCustomToolBarTypeId) return nullptr;
  // A saved custom toolbar that the frame lacks is remade untitled and dockable on any side; its
  // buttons are not set here.
  return MakeToolBar(record.barId, QString(), CBRS_ALIGN_ANY);
}

// Works in two passes. Each definition is first made, filled and docked. Then, after one layout,
// toolbars are hidden or floated as their definitions say, and a floated toolbar starts where the
// layout placed it while docked. A failing MakeToolBar stops the first pass, but the toolbars
// already made still go through the second.
void KitToolBarManager::CreateDefaultToolBars() {
  KitFrameWnd* frame = Frame();
  if (!frame) return;
  std::vector<std::pair<KitCustomToolBar*, const ToolBarDefinition*>> made;
  for (const ToolBarDefinition& d : definitions_) {
    KitCustomToolBar* toolbar = MakeToolBar(d.id, d.title, d.alignment);
    if (!toolbar) break;
    toolbar->SetButtons(d.buttons);
    made.emplace_back(toolbar, &d);
    KitDockBar* dock = frame->DockBarOf(d.dockBarId);
    auto* beside = d.besideId != 0 ? qobject_cast<KitCustomToolBar*>(frame->GetControlBar(d.besideId)) : nullptr;
    // Definitions are made in order, so the neighbour must come earlier in the list, and it has to
    // be docked rather than floating. Otherwise the toolbar goes on the dock bar named by
    // dockBarId.
    if (beside && beside->DockBar() && !beside->IsFloating()) {
      // Just after the toolbar named: one pixel right of it on a horizontal side, below it on a vertical one.
      frame->RecalcLayout();
      QRect r = ScreenRect(beside);
      const QSize size = toolbar->CalcDynamicLayout(0, beside->IsHorzDocked() ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK);
      // For example, a neighbour at (100, 40) on a horizontal side and a new toolbar of 200 x 26
      // give the target rectangle (101, 40, 200 x 26).
      r = beside->IsHorzDocked() ? QRect(r.topLeft() + QPoint(1, 0), size) : QRect(r.topLeft() + QPoint(0, 1), size);
      frame->DockControlBar(toolbar, beside->DockBar(), &r);
    } else {
      frame->DockControlBar(toolbar, dock);
    }
  }
  frame->RecalcLayout();
  for (const auto& [toolbar, d] : made) {
    if (!d->visible) toolbar->ShowControlBar(false);
    if (!d->docked) {
      const QPoint at = toolbar->mapToGlobal(QPoint(0, 0));
      frame->FloatControlBar(toolbar, at, CBRS_ALIGN_TOP);
    }
  }
}

KitCustomToolBar* KitToolBarManager::CreateUserToolBar(const QString& title) {
  KitFrameWnd* frame = Frame();
  if (!frame) return nullptr;
  int id = kFirstUserToolBarId;
  while (id < kUserToolBarIdEnd && frame->GetControlBar(id)) ++id;
  if (id >= kUserToolBarIdEnd) return nullptr;
  // The default title numbers the toolbar by its identifier minus AFX_IDW_DOCKBAR_FLOAT.
  const QString name = title.isEmpty() ? QStringLiteral("ToolBar%1").arg(id - AFX_IDW_DOCKBAR_FLOAT) : title;
  return MakeToolBar(id, name, CBRS_ALIGN_ANY);
}

KitCustomToolBar* KitToolBarManager::ToolBarAt(const QRect& screenRect) const {
  for (KitCustomToolBar* t : ToolBars()) {
    // Hidden toolbars are skipped. A floating toolbar is tested by its top-level window, and when
    // several toolbars meet the rectangle the first in bar order wins.
    if (t->isHidden()) continue;
    const QWidget* w = t->IsFloating() ? t->window() : t;
    if (ScreenRect(w).intersects(screenRect)) return t;
  }
  return nullptr;
}

const ToolBarDefinition* KitToolBarManager::ResetToolBar(int id) const {
  // Only looks the definition up, and the caller applies it; when several definitions share an id,
  // the first one wins.
  for (const ToolBarDefinition& d : definitions_)
    if (d.id == id) return &d;
  return nullptr;
}

void KitToolBarManager::SetButtonsChecked(int id, bool checked) {
  for (KitCustomToolBar* t : ToolBars())
    for (int i = 0; i < t->ButtonCount(); ++i) {
      KitToolBarButton* b = t->Button(i);
      if (b->IsSeparator() || b->Id() != id) continue;
      // Every matching button other than a separator becomes a check box, whatever it was before,
      // and loses the indeterminate state.
      unsigned style = (b->Style() | TBBS_CHECKBOX) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
      if (checked) style |= TBBS_CHECKED;
      // Repaints only when the style really changed.
      if (style != b->Style()) {
        b->SetStyle(style);
        b->Invalidate();
      }
    }
}

KitCustomToolBar* KitToolBarManager::SelectedToolBar() const {
  for (KitCustomToolBar* t : ToolBars())
    if (t->SelectedButton() >= 0) return t;
  return nullptr;
}

void KitToolBarManager::SelectButton(KitCustomToolBar* toolbar, int index) {
  // Every other toolbar is cleared first, so at most one button is selected across all of them;
  // `toolbar` is dereferenced and must not be null.
  for (KitCustomToolBar* t : ToolBars())
    if (t != toolbar) t->SetSelectedButton(-1);
  toolbar->SetSelectedButton(index);
}

void KitToolBarManager::EnterCustomizing() {
  KitFrameWnd* frame = Frame();
  if (customizing_ || !frame) return;
  customizing_ = true;
  // The frame itself is enabled so its bars stay usable.
  frame->setEnabled(true);
  disabledWhileCustomizing_.clear();
  // Only direct children that are enabled now get disabled and remembered, so LeaveCustomizing
  // enables exactly those again and not ones disabled for some other reason.
  for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The bars stay usable, and so do the menu, status bar and caption, which
    // belong to the frame itself rather than to what it shows.
    if (child->isWindow() || qobject_cast<ControlBar*>(child) || qobject_cast<QMenuBar*>(child) ||
        qobject_cast<QStatusBar*>(child) || qobject_cast<KitCaptionBar*>(child) || !child->isEnabled())
      continue;
    child->setEnabled(false);
    disabledWhileCustomizing_.append(child);
  }
}

void KitToolBarManager::LeaveCustomizing() {
  if (!customizing_) return;
  customizing_ = false;
  // A remembered widget destroyed in the meantime shows up as a null QPointer and is skipped.
  for (const QPointer<QWidget>& w : std::as_const(disabledWhileCustomizing_))
    if (w) w->setEnabled(true);
  disabledWhileCustomizing_.clear();
}

void KitToolBarManager::ClearSelection() {
  for (KitCustomToolBar* t : ToolBars()) t->SetSelectedButton(-1);
}

}  // namespace ostrane::toolkit
