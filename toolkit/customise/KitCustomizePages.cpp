/*
 * Builds the two customisation pages: a toolbars page that mirrors the frame's custom toolbars in
 * a checkable list, and an options page of three check boxes. The toolbars page finds each toolbar
 * through the manager's frame by identifier, which it keeps in the item's Qt::UserRole data. It
 * follows the manager's barNotify signal until Close disconnects it. The filling_ flag marks list
 * changes made by the code itself, so itemChanged does not show or hide a toolbar in reply. The
 * options page sends each toggle to the manager at once, and sends all of them again on a Close
 * that was not cancelled.
 */
#include "toolkit/customise/KitCustomizePages.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrane::toolkit {
namespace {

// Null when the manager or its frame is gone, or when the bar with that identifier is not a
// KitCustomToolBar.
KitCustomToolBar* ToolBarOf(KitToolBarManager* manager, int id) {
  KitFrameWnd* frame = manager ? manager->Frame() : nullptr;
  return frame ? qobject_cast<KitCustomToolBar*>(frame->GetControlBar(id)) : nullptr;
}

// Identifiers from kFirstUserToolBarId upward can be renamed and deleted; lower ones can only be
// reset.
bool IsUserToolBar(int id) { return id >= kFirstUserToolBarId; }

// Asks for a new toolbar's name; empty when cancelled.
QString AskToolBarName(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("newToolBar"));
  dialog.setWindowTitle(QStringLiteral("New Toolbar"));
  // The widgets get no parent here; the layout gives them to the dialog, so they live exactly as
  // long as the stack dialog.
  auto* name = new QLineEdit;
  name->setObjectName(QStringLiteral("name"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setEnabled(false);
  QObject::connect(name, &QLineEdit::textChanged, ok, [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
  // The text is checked again here, so the dialog never accepts an empty name; cancelling and an
  // empty name both end in an empty string.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    if (!name->text().isEmpty()) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Toolbar name:")));
  layout->addWidget(name);
  layout->addWidget(buttons);
  // Any result other than gui::IDOK counts as cancelled.
  if (gui::Ui().RunModal(dialog) != gui::IDOK) return {};
  return name->text();
}

}  // namespace

KitCustomizePage::KitCustomizePage(KitToolBarManager* manager, QWidget* parent) : QWidget(parent), manager_(manager) {}

// ---- Toolbars page --------------------------------------------------------------------------

KitToolBarsPage::KitToolBarsPage(KitToolBarManager* manager, QWidget* parent) : KitCustomizePage(manager, parent) {
  setObjectName(QStringLiteral("toolBarsPage"));
  setWindowTitle(QStringLiteral("Toolbars"));
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("toolBarList"));
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("toolBarName"));
  nameLabel_ = new QLabel(QStringLiteral("Toolbar &name:"));
  nameLabel_->setObjectName(QStringLiteral("toolBarNameLabel"));
  nameLabel_->setBuddy(name_);
  reset_ = new QPushButton(QStringLiteral("&Reset"));
  reset_->setObjectName(QStringLiteral("reset"));
  new_ = new QPushButton(QStringLiteral("&New..."));
  new_->setObjectName(QStringLiteral("new"));
  auto* listLabel = new QLabel(QStringLiteral("Tool&bars:"));
  listLabel->setObjectName(QStringLiteral("toolBarListLabel"));
  listLabel->setBuddy(list_);
  // The list spans grid rows 1 to 3 of column 0, the two buttons sit beside it in rows 1 and 2,
  // and the name label and field come below it in rows 4 and 5.
  auto* layout = new QGridLayout(this);
  layout->addWidget(listLabel, 0, 0);
  layout->addWidget(list_, 1, 0, 3, 1);
  layout->addWidget(reset_, 1, 1);
  layout->addWidget(new_, 2, 1);
  layout->addWidget(nameLabel_, 4, 0);
  layout->addWidget(name_, 5, 0);

  connect(list_, &QListWidget::currentRowChanged, this, gui::Guarded([this] { OnSelected(); }));
  connect(list_, &QListWidget::itemChanged, this, gui::Guarded([this](QListWidgetItem* item) { OnItemChanged(item); }));
  connect(name_, &QLineEdit::editingFinished, this, gui::Guarded([this] { OnNameEdited(); }));
  connect(reset_, &QPushButton::clicked, this, gui::Guarded([this] { OnReset(); }));
  connect(new_, &QPushButton::clicked, this, gui::Guarded([this] { OnNew(); }));
  // The connection is kept so that Close can stop the page following the manager.
  if (manager)
    notifications_ = connect(manager, &KitToolBarManager::barNotify, this,
                             gui::Guarded([this](int id, int code) { OnBarNotify(id, code); }));
  FillList();
}

// The cancelled flag is not used here; this page applies each change as it happens.
void KitToolBarsPage::Close(bool) { disconnect(notifications_); }

// A linear search by stored identifier; null when the toolbar is not listed.
QListWidgetItem* KitToolBarsPage::ItemOf(int toolbarId) const {
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->data(Qt::UserRole).toInt() == toolbarId) return list_->item(i);
  return nullptr;
}

// 0 stands for no selection.
int KitToolBarsPage::SelectedId() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

void KitToolBarsPage::FillList() {
  // filling_ is raised around the clear so no item change caused by it reaches a toolbar.
  filling_ = true;
  list_->clear();
  filling_ = false;
  if (KitToolBarManager* manager = Manager())
    for (KitCustomToolBar* t : manager->ToolBars()) InsertItem(t->BarId());
  if (list_->count() > 0 && !list_->currentItem()) list_->setCurrentRow(0);
  // This explicit call covers an empty list, where no row change fires but the name field and
  // buttons must still be cleared and disabled.
  OnSelected();
}

void KitToolBarsPage::InsertItem(int toolbarId) {
  KitCustomToolBar* t = ToolBarOf(Manager(), toolbarId);
  // An identifier that is unknown or already listed is ignored, so a repeated kBarCreated adds no
  // second item.
  if (!t || ItemOf(toolbarId)) return;
  int row = 0;  // in identifier order
  while (row < list_->count() && list_->item(row)->data(Qt::UserRole).toInt() < toolbarId) ++row;
  filling_ = true;
  auto* item = new QListWidgetItem(t->windowTitle());
  item->setData(Qt::UserRole, toolbarId);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  // The check shows whether the toolbar is visible; filling_ stays raised until the item is in the
  // list, so this first state is not taken as a user's toggle.
  item->setCheckState(t->isHidden() ? Qt::Unchecked : Qt::Checked);
  list_->insertItem(row, item);
  filling_ = false;
}

void KitToolBarsPage::OnBarNotify(int toolbarId, int code) {
  switch (code) {
    case kBarShown:
    case kBarHidden:
      if (QListWidgetItem* item = ItemOf(toolbarId)) {
        filling_ = true;
        // Raised so that mirroring the bar's own change does not call ShowControlBar back.
        item->setCheckState(code == kBarShown ? Qt::Checked : Qt::Unchecked);
        filling_ = false;
      }
      break;
    case kBarCreated:
      InsertItem(toolbarId);
      break;
    case kBarDestroyed:
      if (QListWidgetItem* item = ItemOf(toolbarId)) {
        const int row = list_->row(item);
        const bool wasCurrent = list_->currentItem() == item;
        delete item;
        // The selection goes to the next toolbar, or the previous one at the end.
        if (wasCurrent && list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
        // Called even when the deleted item was not current, or when the list is now empty.
        OnSelected();
      }
      break;
    default:
      break;
  }
}

void KitToolBarsPage::OnSelected() {
  const int id = SelectedId();
  const KitCustomToolBar* t = ToolBarOf(Manager(), id);
  name_->setText(t ? t->windowTitle() : QString());
  // Cleared so that an editingFinished after a change of selection does not rename the new
  // toolbar.
  name_->setModified(false);
  // Only user toolbars can be renamed; Reset works for any listed toolbar and becomes Delete for
  // user toolbars.
  name_->setEnabled(t && IsUserToolBar(id));
  nameLabel_->setEnabled(t && IsUserToolBar(id));
  reset_->setEnabled(t != nullptr);
  reset_->setText(t && IsUserToolBar(id) ? QStringLiteral("&Delete") : QStringLiteral("&Reset"));
}

void KitToolBarsPage::OnItemChanged(QListWidgetItem* item) {
  // Ignores changes made by the code itself; only a user's click shows or hides the toolbar.
  if (filling_) return;
  if (KitCustomToolBar* t = ToolBarOf(Manager(), item->data(Qt::UserRole).toInt()))
    t->ShowControlBar(item->checkState() == Qt::Checked);
}

void KitToolBarsPage::OnNameEdited() {
  // editingFinished also fires on Enter and on losing focus with the text unchanged; clearing the
  // flag first keeps a second signal from renaming again.
  if (!name_->isModified()) return;
  name_->setModified(false);
  const int id = SelectedId();
  KitCustomToolBar* t = ToolBarOf(Manager(), id);
  if (!t || !IsUserToolBar(id)) return;
  const QString title = name_->text();
  t->setWindowTitle(title);
  // A floating toolbar's dock bar carries the title too, and its mini frame lays out again with
  // it.
  if (KitDockBar* dock = t->DockBar(); dock && dock->IsFloatingDockBar()) {
    dock->setWindowTitle(title);
    if (auto* mini = qobject_cast<KitMiniDockFrameWnd*>(dock->parentWidget())) mini->RecalcLayout();
  }
  if (QListWidgetItem* item = ItemOf(id)) item->setText(title);  // check mark and data stay
}

void KitToolBarsPage::OnReset() {
  KitToolBarManager* manager = Manager();
  const int id = SelectedId();
  KitCustomToolBar* t = ToolBarOf(manager, id);
  if (!t) return;
  // For a user toolbar the kBarDestroyed notification later removes the item and moves the
  // selection.
  if (IsUserToolBar(id)) {
    t->DestroyWindow();  // the list loses it when it has gone
    return;
  }
  // Null means there is no default to restore; otherwise the default buttons go back and the frame
  // lays out again.
  if (const ToolBarDefinition* d = manager->ResetToolBar(id)) {
    t->SetButtons(d->buttons);
    if (KitFrameWnd* frame = manager->Frame()) frame->RecalcLayout();
  }
}

void KitToolBarsPage::OnNew() {
  KitToolBarManager* manager = Manager();
  if (!manager) return;
  // The name dialog needs the frame's windows: customising pauses meanwhile.
  manager->LeaveCustomizing();
  const QString name = AskToolBarName(this);
  manager->EnterCustomizing();
  // Customising has already resumed, even when the dialog was cancelled.
  if (name.isEmpty()) return;
  KitFrameWnd* frame = manager->Frame();
  KitCustomToolBar* t = manager->CreateUserToolBar(name);
  if (!t || !frame) {
    gui::Ui().Beep(gui::kSimpleBeep);  // every user toolbar identifier is taken
    return;
  }
  // 5 pixels right of and below the top dock bar's lower-left corner, else the client area's.
  QPoint corner;
  // Example: a top dock bar whose lower-left corner is at global (100, 110) floats the toolbar at
  // (105, 115).
  if (const KitDockBar* top = frame->DockBarOf(AFX_IDW_DOCKBAR_TOP))
    corner = top->mapToGlobal(QPoint(0, top->height()));
  else if (const QWidget* client = frame->ClientWidget())
    corner = client->mapToGlobal(QPoint(0, client->height()));
  else
    corner = frame->mapToGlobal(QPoint(0, frame->height()));
  frame->FloatControlBar(t, corner + QPoint(5, 5), CBRS_ALIGN_TOP);
  // Selects the new toolbar if its item is listed by then.
  if (QListWidgetItem* item = ItemOf(t->BarId())) list_->setCurrentItem(item);
}

// ---- Options page ---------------------------------------------------------------------------

KitToolBarOptionsPage::KitToolBarOptionsPage(KitToolBarManager* manager, QWidget* parent)
    : KitCustomizePage(manager, parent) {
  setObjectName(QStringLiteral("optionsPage"));
  setWindowTitle(QStringLiteral("Options"));
  toolTips_ = new QCheckBox(QStringLiteral("Show &ToolTips"));
  toolTips_->setObjectName(QStringLiteral("toolTips"));
  coolLook_ = new QCheckBox(QStringLiteral("&Cool look"));
  coolLook_->setObjectName(QStringLiteral("coolLook"));
  largeButtons_ = new QCheckBox(QStringLiteral("&Large buttons"));
  largeButtons_->setObjectName(QStringLiteral("largeButtons"));
  auto* layout = new QVBoxLayout(this);
  for (QCheckBox* box : {toolTips_, coolLook_, largeButtons_}) layout->addWidget(box);
  layout->addStretch();
  // The boxes are set before the signals are connected, so the initial states neither mark the
  // page modified nor reach the manager.
  if (manager) {
    toolTips_->setChecked(manager->ToolTips());
    coolLook_->setChecked(manager->CoolLook());
    largeButtons_->setChecked(manager->LargeButtons());
  }
  // Each toggle marks the page modified and applies at once; cool look and large buttons also tell
  // sibling pages through toolBarStyleChanging.
  connect(toolTips_, &QCheckBox::toggled, this, gui::Guarded([this](bool on) {
            setWindowModified(true);
            if (KitToolBarManager* m = Manager()) m->SetToolTips(on);
          }));
  connect(coolLook_, &QCheckBox::toggled, this, gui::Guarded([this](bool on) {
            setWindowModified(true);
            // Cool look is always set together with the cool-border and gripper styles.
            if (KitToolBarManager* m = Manager()) m->SetCoolLook(on, KBS_COOL_BORDERS | KBS_GRIPPER);
            emit toolBarStyleChanging(kCoolLookChanging);
          }));
  connect(largeButtons_, &QCheckBox::toggled, this, gui::Guarded([this](bool on) {
            setWindowModified(true);
            if (KitToolBarManager* m = Manager()) m->SetLargeButtons(on);
            emit toolBarStyleChanging(kLargeButtonsChanging);
          }));
}

void KitToolBarOptionsPage::Apply() {
  KitToolBarManager* m = Manager();
  // The manager pointer is guarded and becomes null once the manager is destroyed.
  if (!m) return;
  m->SetToolTips(toolTips_->isChecked());
  m->SetCoolLook(coolLook_->isChecked(), KBS_COOL_BORDERS | KBS_GRIPPER);
  m->SetLargeButtons(largeButtons_->isChecked());
}

void KitToolBarOptionsPage::Close(bool cancelled) {
  // Cancelling does not undo toggles already sent to the manager; it only skips sending them
  // again.
  if (!cancelled) Apply();
}

}  // namespace ostrane::toolkit
