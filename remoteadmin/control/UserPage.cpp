/*
 * Shows the accounts of one server-locked domain. OnInitDialog builds the domain box, the list and
 * five image buttons, and asks for the domains. Choosing a domain sends a lock and queues the
 * chosen name; OnDomainLock takes the oldest queued name and confirms the lock against the
 * server's reply line. Account commands first pass DomainChosen. Their dialogs record name_ and
 * disabled_ so OnAccepted can update the matching row, and the extra lines of forwards and auto
 * responders go through the link's ItemQueue.
 */
#include "remoteadmin/control/UserPage.h"

#include "platform/gui/Ui.h"
#include "remoteadmin/control/AccountDialogs.h"
#include "remoteadmin/control/SheetSlot.h"
#include "remoteadmin/control/ControlArt.h"
#include "remoteadmin/control/ControlBoxes.h"
#include "remoteadmin/control/LinkReplies.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrane::falkrin {
namespace {

constexpr int kColumnWidth = 100;

// YesNo fills the "Disabled?" column; EnabledText fills the result messages.
QString YesNo(bool disabled) { return disabled ? QStringLiteral("Yes") : QStringLiteral("No"); }
QString EnabledText(bool disabled) { return disabled ? QStringLiteral("disabled") : QStringLiteral("enabled"); }

std::vector<std::string> Strings(const QStringList& texts) {
  std::vector<std::string> strings;
  for (const QString& text : texts) strings.push_back(text.toStdString());
  return strings;
}

// Any type other than auto responder or forward shows the plain user image.
int ImageOf(int type) {
  switch (type) {
    case AccountAutoResponder: return kAutoResponderImage;
    case AccountForward: return kForwardImage;
    default: return kUserImage;
  }
}

}  // namespace

UserPage::UserPage(AdminSheet& sheet) : AdminPage(sheet) {}

void UserPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  domains_ = new QComboBox;
  domains_->setObjectName("currentDomain");
  // Every domain name shows whole; the sheet widens for a long one.
  domains_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  domains_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
  top->addWidget(new QLabel(tr("Current Domain")));
  top->addWidget(domains_, 1);
  layout->addLayout(top);

  list_ = new QTreeWidget;
  list_->setObjectName("users");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setIconSize(QSize(16, 16));
  list_->setHeaderLabels({tr("UserName"), tr("Disabled?")});
  list_->header()->setMinimumSectionSize(kColumnWidth);
  list_->header()->resizeSection(0, kColumnWidth);
  list_->header()->resizeSection(1, kColumnWidth);
  // Both columns show whole in the list from the start.
  list_->setMinimumWidth(2 * kColumnWidth + list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth());
  layout->addWidget(list_, 1);

  auto* buttons = new QHBoxLayout;
  struct Button {
    ButtonArt art;
    const char* caption;
    const char* objectName;
    void (UserPage::*handler)();
  };
  // Each entry pairs the button art and names with a member-function pointer, so one loop builds
  // and connects all five buttons.
  for (const Button& b : {Button{ButtonArt::AddUser, "ADDUSER", "addUser", &UserPage::OnAdd},
                          Button{ButtonArt::DeleteUser, "DELETEUSER", "deleteUser", &UserPage::OnDelete},
                          Button{ButtonArt::ListUser, "LISTUSER", "listUsers", &UserPage::OnList},
                          Button{ButtonArt::LookupUser, "LOOKUPUSER", "lookupUser", &UserPage::OnLookup},
                          Button{ButtonArt::EditUser, "EDITUSER", "editUser", &UserPage::OnEdit}}) {
    auto* button = new CBitmapButton(b.art, b.caption, b.objectName);
    buttons->addWidget(button);
    // The handler is captured by value because b ends with the loop iteration.
    connect(button, &QPushButton::clicked, this, SheetSlot(Sheet(), [this, handler = b.handler] { (this->*handler)(); }));
  }
  buttons->addStretch();
  layout->addLayout(buttons);

  // Only the user's choice locks a domain, not the filling of the box.
  connect(domains_, &QComboBox::activated, this, SheetSlot(Sheet(), [this](int index) { OnDomainChosen(index); }));
  connect(list_, &QTreeWidget::itemDoubleClicked, this, SheetSlot(Sheet(), [this] { OnEdit(); }));

  if (AdminLink* link = Link()) {
    link->SendDomain();
    Sheet().DomainNames().clear();
  }
}

void UserPage::OnDomainList(const std::vector<std::string>& names) {
  if (!IsCreated()) return;
  for (const auto& name : names) domains_->addItem(QString::fromStdString(name));
  // An index of -1 leaves the box's text empty, so DomainLocked stays false until a lock is
  // confirmed.
  domains_->setCurrentIndex(-1);  // no domain is chosen until the user chooses one
}

void UserPage::ReloadDomains() {
  if (!IsCreated()) return;
  domains_->clear();
  // Forgetting the locked name makes DomainLocked false, so account commands stop until a new lock
  // is answered.
  requested_ = locked_ = -1;
  lockedName_.clear();
  ClearRows();
  Sheet().DomainNames().clear();
  if (AdminLink* link = Link()) Written(link->SendDomain());
}

void UserPage::OnDomainChosen(int index) {
  AdminLink* link = IdleLink();
  // If the link is busy or refuses, the box returns to the last domain asked for. For example,
  // with requested_ 2 and a pick of 4, it shows 2 again.
  if (!link || !Written(link->SendLockDomain(index))) {
    domains_->setCurrentIndex(requested_);
    return;
  }
  // Names are queued in the order the locks were written, and OnDomainLock takes them from the
  // front.
  unansweredLocks_.push_back(domains_->itemText(index).toStdString());
  // Choosing the same domain again keeps its rows.
  if (index != requested_) ClearRows();  // they were the accounts of the domain before
  requested_ = index;
}

void UserPage::OnDomainLock(const LinkResult& result) {
  // A lock answer with no choice queued is ignored.
  if (!IsCreated() || unansweredLocks_.empty()) return;
  const std::string chosen = unansweredLocks_.front();
  unansweredLocks_.pop_front();
  if (result.refused) {
    // The box is only put back when no later choice is waiting. For example, after choices A then
    // B, a refusal of A leaves B shown, and B's own answer decides.
    if (unansweredLocks_.empty()) {
      requested_ = locked_;
      domains_->setCurrentIndex(locked_);
      ClearRows();
    }
    ShowBox(tr("Sorry, could not select the domain. Server returned: %1").arg(QString::fromStdString(result.line)),
            tr("Falkrin - Domain NOT Selected"), BoxIcon::Warning);
    return;
  }
  // The server locks a domain by its position in its list at the moment it
  // answers: after another administrator added or deleted a domain, the
  // position chosen names another domain than the one shown.
  const std::optional<std::string> locked = ParseLockedDomain(result.line);
  // Only a reply naming the domain that was chosen records the lock; locked_ takes the index the
  // result carries.
  if (locked && *locked == chosen) {
    locked_ = result.domainIndex;
    lockedName_ = chosen;
    return;
  }
  // Reloading clears the locked name, so a lock on the wrong domain never lets account commands
  // run.
  ReloadDomains();
  ShowBox(tr("The server selected the domain \"%1\", not \"%2\": the list of domains has changed. It is loaded "
             "again; please choose the domain once more.")
              .arg(QString::fromStdString(locked ? *locked : result.line), QString::fromStdString(chosen)),
          tr("Falkrin - Domain NOT Selected"), BoxIcon::Warning);
}

void UserPage::ClearRows() {
  list_->clear();
  // resizeColumnToContents may have widened column 0 for a long name; it goes back to the default
  // width here.
  list_->header()->resizeSection(0, kColumnWidth);
}

bool UserPage::DomainLocked() const {
  // For example, a confirmed lock on "a" passes only while the box still shows "a" and no newer
  // choice is waiting.
  return unansweredLocks_.empty() && !lockedName_.empty() && domains_->currentText().toStdString() == lockedName_;
}

bool UserPage::DomainChosen() const {
  // While a choice is unanswered the busy box is shown; an empty box falls through to the "No
  // Domain" box.
  if (!domains_->currentText().isEmpty() && !unansweredLocks_.empty()) {  // the server may still refuse the domain shown
    ShowSocketBusy();
    return false;
  }
  if (!DomainLocked()) {
    ShowBox(tr("You must first select a domain to work with."), tr("Falkrin - No Domain"), BoxIcon::Warning);
    return false;
  }
  return true;
}

std::optional<std::string> UserPage::SelectedName() const {
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    // With several rows selected, only the first in list order is used.
    if (list_->topLevelItem(row)->isSelected()) return list_->topLevelItem(row)->text(0).toStdString();
  }
  ShowNoUserSelected();
  return std::nullopt;
}

void UserPage::ShowNoUserSelected() const {
  ShowBox(tr("You must first select a user to work with."), tr("Falkrin - No User selected"), BoxIcon::Warning);
}

bool UserPage::AccountDomainChosen() const {
  if (DomainLocked()) return true;
  ShowNoUserSelected();
  return false;
}

QTreeWidgetItem* UserPage::FindRow(const std::string& name) const {
  // The match is exact and case-sensitive on the name column; with duplicates, the first is
  // returned.
  const auto rows = list_->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
  return rows.isEmpty() ? nullptr : rows.front();
}

void UserPage::InsertRow(const std::string& name, int image, bool disabled) {
  auto* item = new QTreeWidgetItem({QString::fromStdString(name), YesNo(disabled)});
  item->setIcon(0, QIcon(AccountPicture(image)));
  // The image number is also kept on the item under Qt::UserRole.
  item->setData(0, Qt::UserRole, image);
  // New rows go to the top, so rows from one listing appear in the reverse of their arrival order.
  list_->insertTopLevelItem(0, item);
  // A long name widens its column rather than being cut.
  list_->resizeColumnToContents(0);  // the header keeps it at least 100 pixels wide
}

void UserPage::OnAccountRow(const AccountRow& row) {
  if (IsCreated()) InsertRow(row.name, ImageOf(row.type), row.disabled);
}

void UserPage::ShowUpdated(const QString& format, const QString& title) {
  // If the row is gone, only the message is shown.
  if (QTreeWidgetItem* row = FindRow(name_)) row->setText(1, YesNo(disabled_));
  ShowBox(format.arg(QString::fromStdString(name_), EnabledText(disabled_)), title, BoxIcon::Information);
}

void UserPage::OnAccepted(const LinkResult& result) {
  if (!IsCreated()) return;
  // name_ and disabled_ were set when the command was written, so they describe the account this
  // result answers.
  const QString name = QString::fromStdString(name_);
  switch (result.command) {
    case LINK_ADDUSER:
      InsertRow(name_, kUserImage, disabled_);
      ShowBox(tr("User '%1' was added successfully. Their account has been %2.").arg(name, EnabledText(disabled_)),
              tr("User Added"), BoxIcon::Information);
      return;
    case LINK_EDITUSER:
      ShowUpdated(tr("User '%1' was updated successfully. Their account has been %2."), tr("User Updated"));
      return;
    case LINK_DELUSER:
      // Deleting a QTreeWidgetItem removes it from the list, and a null pointer from FindRow makes
      // this a no-op.
      delete FindRow(name_);
      ShowBox(tr("User '%1' was deleted successfully. ").arg(name), tr("User Deleted"), BoxIcon::Information);
      return;
    case LINK_INSERTFWD:
      // The same command answers both an add and an edit: an existing row means the account was
      // edited.
      if (FindRow(name_)) {
        ShowUpdated(tr("User '%1' was updated successfully. Their account has been %2."), tr("User Updated"));
      } else {
        InsertRow(name_, kForwardImage, false);
        ShowBox(tr("Forward '%1' was added successfully.").arg(name), tr("Forward Added"), BoxIcon::Information);
      }
      return;
    case LINK_INSERTAR:
      if (FindRow(name_)) {
        ShowUpdated(tr("Auto Responder '%1' was updated successfully. Their account has been %2."),
                    tr("AutoResponder Updated"));
      } else {
        InsertRow(name_, kAutoResponderImage, false);
        ShowBox(tr("Autoresponder '%1' was added successfully.").arg(name), tr("Auto Responder Added"),
                BoxIcon::Information);
      }
      return;
    default: return;
  }
}

void UserPage::OnList() {
  if (!DomainChosen()) return;
  AdminLink* link = IdleLink();
  if (!link) return;
  // Rows are cleared before the request; the listing refills them through OnAccountRow.
  ClearRows();
  Written(link->SendList());
}

void UserPage::OnLookup() {
  if (!DomainChosen()) return;
  ShowBox(tr("This function not yet available."), tr("Falkrin - Not Implimented"), BoxIcon::Information);
}

void UserPage::OnAdd() {
  QMenu menu(this);
  gui::AddMenuCommand(menu, kAddNewUser, tr("Add New &User"));
  gui::AddMenuCommand(menu, kAddNewForward, tr("Add New &Forward"));
  gui::AddMenuCommand(menu, kAddNewAutoResponder, tr("Add New &AutoResponder"));
  // The returned command identifier picks the add kind; a dismissed menu falls to the default
  // case.
  switch (gui::Ui().TrackPopupMenu(menu, QCursor::pos())) {
    case kAddNewUser: OnAddUser(); return;
    case kAddNewForward: OnAddForward(); return;
    case kAddNewAutoResponder: OnAddAutoResponder(); return;
    default: return;
  }
}

void UserPage::OnAddUser() {
  // Checked before the dialog opens, so the user does not fill in a dialog that could not be sent.
  if (!DomainChosen() || !IdleLink()) return;
  RunDialog(new CUserInfoDlg(false, this), [this](CUserInfoDlg& dialog) {
    name_ = dialog.User();
    disabled_ = dialog.Disabled();
    if (AdminLink* link = Link()) Written(link->SendAddUser(name_, dialog.Password(), disabled_));
  });
}

void UserPage::OnAddForward() {
  if (!DomainChosen() || !IdleLink()) return;
  RunDialog(new CForwardsDlg(false, {}, this), [this](CForwardsDlg& dialog) {
    name_ = dialog.User();
    disabled_ = false;
    if (AdminLink* link = Link()) {
      // The addresses are put in the link's queue before the command that uses them is written.
      link->ItemQueue() = dialog.Addresses();
      Written(link->SendAddFwd(name_, dialog.Password(), false));
    }
  });
}

void UserPage::OnAddAutoResponder() {
  if (!DomainChosen() || !IdleLink()) return;
  RunDialog(new CAutoResponderDlg(false, "", {}, this), [this](CAutoResponderDlg& dialog) {
    name_ = dialog.User();
    disabled_ = false;
    if (AdminLink* link = Link()) {
      link->ItemQueue() = dialog.Fields();
      Written(link->SendAddAr(name_));
    }
  });
}

void UserPage::OnDelete() {
  if (!DomainChosen()) return;
  auto name = SelectedName();
  if (!name) return;
  if (ShowBox(tr("You are about to delete a user from the database. Once done.. it can NEVER be recovered. Are "
                 "you sure you wish to proceed?"),
              tr("Falkrin - Confirm Delete"), BoxIcon::Warning, gui::MB_YESNO) != gui::IDYES) {
    return;
  }
  // Remembered once sent: a result that arrives while the question is open
  // still names its own account.
  AdminLink* link = Link();
  if (link && Written(link->SendDelUser(*name))) name_ = *name;
}

void UserPage::OnEdit() {
  if (!DomainChosen()) return;
  auto name = SelectedName();
  if (!name) return;
  // GETINFO's reply comes back through OnUserReady, OnForwardReady or OnAutoResponderReady,
  // depending on the account kind.
  if (AdminLink* link = Link()) Written(link->SendGetInfo(*name));
}

void UserPage::OnUserReady(const QString& name, const QString& password, bool disabled) {
  // The domain may have changed or lost its lock between the GETINFO request and this reply.
  if (!AccountDomainChosen()) return;
  auto* dialog = new CUserInfoDlg(true, this);
  // The account is set before the dialog runs, so it opens filled in.
  dialog->SetAccount(name.toStdString(), password.toStdString(), disabled);
  RunDialog(dialog, [this](CUserInfoDlg& d) {
    name_ = d.User();
    disabled_ = d.Disabled();
    if (AdminLink* link = Link()) Written(link->SendEditUser(name_, d.Password(), disabled_));
  });
}

void UserPage::OnForwardReady(const QString& name, const QString& password, const QStringList& addresses) {
  if (!AccountDomainChosen()) return;
  auto* dialog = new CForwardsDlg(true, Strings(addresses), this);
  dialog->SetAccount(name.toStdString(), password.toStdString());
  RunDialog(dialog, [this](CForwardsDlg& d) {
    name_ = d.User();
    disabled_ = false;
    if (AdminLink* link = Link()) {
      link->ItemQueue() = d.Addresses();
      Written(link->SendEditFwd(name_, d.Password(), false));
    }
  });
}

void UserPage::OnAutoResponderReady(const QString& name, const QStringList& fields) {
  if (!AccountDomainChosen()) return;
  RunDialog(new CAutoResponderDlg(true, name.toStdString(), Strings(fields), this), [this](CAutoResponderDlg& d) {
    name_ = d.User();
    disabled_ = false;
    if (AdminLink* link = Link()) {
      link->ItemQueue() = d.Fields();
      Written(link->SendEditAr(name_));
    }
  });
}

}  // namespace ostrane::falkrin
