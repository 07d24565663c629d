/*
 * Builds the sheet's tabs, routes each link result to the System or Users page, and keeps the
 * widget alive while any of its code runs. SheetHandle is what the link holds: its Deliver wraps
 * each result in a Scope, and destroying it detaches the sheet. Scope counts running code in
 * running_. End sets ending_, rejects the open dialogs and hides the sheet, and the last Scope to
 * leave schedules deleteLater. Closing the window sends QUIT through the link before ending, while
 * Detach only drops the link.
 */
#include "remoteadmin/control/AdminSheet.h"

#include "remoteadmin/control/SheetSlot.h"

#include "remoteadmin/control/ControlBoxes.h"
#include "remoteadmin/control/SystemPage.h"
#include "remoteadmin/control/UserPage.h"

#include <QCloseEvent>
#include <QPointer>
#include <QDialog>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrane::falkrin {
namespace {

// Converts at most `count` strings and clamps `count` to the vector's size, so Texts(items, 3)
// with two items yields two texts.
QStringList Texts(const std::vector<std::string>& strings, std::size_t count) {
  QStringList texts;
  for (std::size_t i = 0; i < std::min(count, strings.size()); ++i) texts << QString::fromStdString(strings[i]);
  return texts;
}

// The sheet as the link holds it: letting go of it ends the sheet.
class SheetHandle : public AdminSheetPort {
 public:
  explicit SheetHandle(AdminSheet* sheet) : sheet_(sheet) {}
  // Destroying the handle is how the link lets go: the sheet, if it still exists, drops its link
  // pointer and ends.
  ~SheetHandle() override {
    if (sheet_) sheet_->Detach();
  }
  void Deliver(const LinkResult& result) override {
    if (!sheet_) return;
    AdminSheet::Scope scope(*sheet_);
    sheet_->Deliver(result);
  }

 private:
  // QPointer turns null once the sheet is deleted, so Deliver and the destructor then do nothing.
  QPointer<AdminSheet> sheet_;
};

}  // namespace

AdminSheet::AdminSheet(AdminLink& link, bool fullAdministrator) : link_(&link), tabs_(new QTabWidget(this)) {
  setObjectName("AdminSheet");
  tabs_->setObjectName("pages");
  setWindowTitle(tr("Falkrin Administration"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  // A domain administrator gets no System page, so system_ stays null and every result meant for
  // it is dropped.
  if (fullAdministrator) {
    system_ = new SystemPage(*this);
    AddPage(system_, tr("System"), "SystemPage");
  }
  users_ = new UserPage(*this);
  AddPage(users_, tr("Users"), "UserPage");

  // GETINFO's account opens its dialog from the event loop, after the link's work.
  UserPage* users = users_;
  connect(this, &AdminSheet::accountUserReady, users, SheetSlot(*this, [users](const QString& n, const QString& p, bool d) {
            users->OnUserReady(n, p, d);
          }), Qt::QueuedConnection);
  connect(this, &AdminSheet::accountForwardReady, users,
          SheetSlot(*this, [users](const QString& n, const QString& p, const QStringList& a) {
            users->OnForwardReady(n, p, a);
          }), Qt::QueuedConnection);
  connect(this, &AdminSheet::accountAutoResponderReady, users,
          SheetSlot(*this, [users](const QString& n, const QStringList& f) { users->OnAutoResponderReady(n, f); }),
          Qt::QueuedConnection);
  // Switching tabs builds the newly shown page, running its OnInitDialog only the first time.
  connect(tabs_, &QTabWidget::currentChanged, this, SheetSlot(*this, [this](int index) {
            if (auto* page = qobject_cast<AdminPage*>(tabs_->widget(index))) page->EnsureCreated();
          }));

  // The first page is built before the sheet shows, so the sheet opens at the size its fields need.
  Scope scope(*this);
  // The Scope held around the build means an End reached from OnInitDialog only defers deletion
  // until the constructor has finished.
  if (auto* first = qobject_cast<AdminPage*>(tabs_->currentWidget())) first->EnsureCreated();
  show();
}

void AdminSheet::AddPage(AdminPage* page, const QString& caption, const QString& objectName) {
  page->setObjectName(objectName);
  tabs_->addTab(page, caption);
}

// Returns null both when the sheet has let go of the link and when a command is in flight; only
// the second case shows the busy box.
AdminLink* AdminSheet::IdleLink() const {
  if (!link_) return nullptr;
  if (link_->State() == LINK_IDLE) return link_;
  ShowSocketBusy();
  return nullptr;
}

void ShowSocketBusy() {
  ShowBox(AdminSheet::tr("Socket not available for output. Please try again"), AdminSheet::tr("Socket Busy"),
          BoxIcon::Information);
}

void AdminSheet::Deliver(const LinkResult& result) {
  switch (result.kind) {
    case LinkResult::Kind::SystemInfo:
      if (system_) system_->OnInfo(result);
      return;
    case LinkResult::Kind::DomainList:
      // The names are stored first. They go to the System page only while it has a deletion
      // pending, and to the Users page otherwise.
      domainNames_ = result.names;
      if (system_ && system_->DeletionPending()) {
        system_->OnDomainsForDeletion(domainNames_);
      } else if (users_) {
        users_->OnDomainList(domainNames_);
      }
      return;
    case LinkResult::Kind::DomainLock:
      if (users_) users_->OnDomainLock(result);
      return;
    case LinkResult::Kind::AccountRow:
      if (users_) users_->OnAccountRow(result.row);
      return;
    case LinkResult::Kind::Accepted:
      if (system_) system_->OnAccepted(result);
      if (users_) users_->OnAccepted(result);
      return;
    case LinkResult::Kind::AccountReady: {
      const AccountHeader& h = result.header;
      const QString name = QString::fromStdString(h.name), password = QString::fromStdString(h.password);
      if (h.type == AccountUser) emit accountUserReady(name, password, h.disabled);
      // A forward account passes all of its items on as addresses.
      if (h.type == AccountForward) emit accountForwardReady(name, password, Texts(result.items, result.items.size()));
      // An auto responder has three lines; fewer leave the later fields empty.
      if (h.type == AccountAutoResponder) emit accountAutoResponderReady(name, Texts(result.items, 3));
      return;
    }
  }
}

AdminSheet::Scope::Scope(AdminSheet& sheet) : sheet_(sheet) { ++sheet_.running_; }

AdminSheet::Scope::~Scope() {
  // Only the Scope that brings the count back to zero, after End has run, schedules deletion;
  // nested Scopes just decrement.
  if (--sheet_.running_ == 0 && sheet_.ending_) sheet_.deleteLater();
}

void AdminSheet::End() {
  Scope scope(*this);  // deleted when the outermost scope leaves
  ending_ = true;
  // Rejecting the open dialogs ends their modal loops, and their callers return into a sheet that
  // this Scope still keeps alive.
  for (QDialog* dialog : findChildren<QDialog*>()) dialog->reject();
  hide();
}

// The pointer is cleared before End, so page code reached during End finds no link and sends
// nothing.
void AdminSheet::Detach() {
  link_ = nullptr;
  End();
}

void AdminSheet::closeEvent(QCloseEvent* event) {
  event->accept();
  Scope scope(*this);
  // link_ is cleared before SendQuit, so nothing reached during it can send through the link
  // again. The Scope keeps the sheet alive if the link lets go and Detach runs nested.
  if (AdminLink* link = std::exchange(link_, nullptr)) link->SendQuit();  // the link lets go of the sheet
  End();
}

SheetFactory AdminSheetFactory() {
  return [](AdminLink& link, bool fullAdministrator) -> std::unique_ptr<AdminSheetPort> {
    // The sheet has no parent. The handle is what the link keeps, and the sheet deletes itself
    // through End.
    return std::make_unique<SheetHandle>(new AdminSheet(link, fullAdministrator));
  };
}

}  // namespace ostrane::falkrin
