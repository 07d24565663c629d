/*
 * Builds the System page's widgets and wires every button, through SheetSlot, to a handler that
 * opens a dialog or sends a command. The sheet feeds server results back through OnInfo,
 * OnAccepted and OnDomainsForDeletion. A command whose result needs the value sent stores that
 * value in sent_ or service_ through Remember, so OnAccepted can show what the server accepted.
 * Deleting a domain takes two steps: a DOMAIN request, then the choice dialog once the list is
 * complete.
 */
#include "remoteadmin/control/SystemPage.h"

#include "platform/gui/EditorWidgets.h"
#include "remoteadmin/control/SheetSlot.h"
#include "remoteadmin/control/ControlBoxes.h"
#include "remoteadmin/control/DomainDialogs.h"
#include "remoteadmin/control/LoginDialogs.h"
#include "remoteadmin/control/UserPage.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace ostrane::falkrin {
namespace {

// The service names sent with start and stop. ShowService compares against them to pick the button
// and the label.
constexpr const char* kSmtpService = "CORVANE";
constexpr const char* kPopService = "SELLIVO";

QLabel* MakeLabel(const QString& text, const QString& objectName) {
  auto* label = new QLabel(text);
  label->setObjectName(objectName);
  return label;
}

}  // namespace

SystemPage::SystemPage(AdminSheet& sheet) : AdminPage(sheet) {}

void SystemPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  auto* settings = new QGridLayout;
  nameServer_ = new QLineEdit;
  nameServer_->setObjectName("nameServer");
  administrator_ = new QLineEdit;
  administrator_->setObjectName("administrator");
  // Wide enough for a dotted address from the start; a longer value widens them.
  for (QLineEdit* edit : {nameServer_, administrator_}) {
    edit->setMinimumWidth(gui::EditWidthFor(*edit, QStringLiteral("255.255.255.255")));
  }
  changeNameServer_ = gui::MakeButton(tr("Change"), "changeNameServer");
  changeAdministrator_ = gui::MakeButton(tr("Change"), "changeAdministrator");
  settings->addWidget(new QLabel(tr("Name Server:")), 0, 0);
  settings->addWidget(nameServer_, 0, 1);
  settings->addWidget(changeNameServer_, 0, 2);
  settings->addWidget(new QLabel(tr("Administrator:")), 1, 0);
  settings->addWidget(administrator_, 1, 1);
  settings->addWidget(changeAdministrator_, 1, 2);
  layout->addLayout(settings);

  // button and state are references to the member pointers, so each call fills them in. For
  // example, "esmtp" yields the object names esmtpGroup, esmtpService and esmtpState.
  auto addService = [&](const QString& title, const QString& name, QPushButton*& button, QLabel*& state) {
    auto* group = new QGroupBox(title);
    group->setObjectName(name + "Group");
    auto* row = new QHBoxLayout(group);
    button = gui::MakeButton(tr("Start"), name + "Service");
    state = MakeLabel(tr("Not Started"), name + "State");
    row->addWidget(button);
    row->addWidget(state);
    layout->addWidget(group);
  };
  addService(tr("ESMTP Service"), "esmtp", smtp_, smtpState_);
  addService(tr("POP Service"), "pop", pop_, popState_);

  auto* domains = new QGroupBox(tr("Domain(s)"));
  domains->setObjectName("domainsGroup");
  auto* row = new QHBoxLayout(domains);
  addDomain_ = gui::MakeButton(tr("Add"), "addDomain");
  deleteDomain_ = gui::MakeButton(tr("Delete"), "deleteDomain");
  row->addWidget(addDomain_);
  row->addWidget(deleteDomain_);
  layout->addWidget(domains);
  layout->addStretch();

  for (QPushButton* button : {changeAdministrator_, changeNameServer_, smtp_, pop_, deleteDomain_, addDomain_}) {
    button->setEnabled(false);
  }
  connect(addDomain_, &QPushButton::clicked, this, SheetSlot(Sheet(), [this] { OnAddDomain(); }));
  connect(changeAdministrator_, &QPushButton::clicked, this, SheetSlot(Sheet(), [this] { OnChangeAdministrator(); }));
  connect(changeNameServer_, &QPushButton::clicked, this, SheetSlot(Sheet(), [this] { OnChangeNameServer(); }));
  connect(deleteDomain_, &QPushButton::clicked, this, SheetSlot(Sheet(), [this] { OnDeleteDomain(); }));
  connect(smtp_, &QPushButton::clicked, this, SheetSlot(Sheet(), [this] { OnService(kSmtpService, *smtp_); }));
  connect(pop_, &QPushButton::clicked, this, SheetSlot(Sheet(), [this] { OnService(kPopService, *pop_); }));

  // With no link nothing is requested here, and the buttons stay disabled until OnInfo is called.
  if (AdminLink* link = Link()) link->SendInfo();
}

void SystemPage::OnInfo(const LinkResult& result) {
  // Results may arrive before OnInitDialog has built the widgets, and the pointer members are not
  // set until then.
  if (!IsCreated()) return;
  // With no info, the fields keep their text, yet the buttons are still enabled below.
  if (result.info) {
    gui::ShowWholeText(*nameServer_, QString::fromStdString(result.info->nameServer));
    gui::ShowWholeText(*administrator_, QString::fromStdString(result.info->administrator));
    // Only a running service changes the display; a stopped one keeps the state it already shows.
    if (result.info->smtpRunning) ShowService(kSmtpService, true);
    if (result.info->popRunning) ShowService(kPopService, true);
  }
  for (QPushButton* button : {changeAdministrator_, changeNameServer_, smtp_, pop_, deleteDomain_, addDomain_}) {
    button->setEnabled(true);
  }
}

void SystemPage::ShowService(const std::string& service, bool running) {
  // An unknown name gives a null button and returns before the state label, which defaults to the
  // POP label, is touched.
  QPushButton* button = service == kSmtpService ? smtp_ : service == kPopService ? pop_ : nullptr;
  QLabel* state = service == kSmtpService ? smtpState_ : popState_;
  if (!button) return;
  button->setText(running ? tr("Stop") : tr("Start"));
  state->setText(running ? tr("Running...") : tr("Not Started"));
}

void SystemPage::OnAccepted(const LinkResult& result) {
  if (!IsCreated()) return;
  // Each case reports the value stored when its command was written, not what the dialog shows
  // now.
  switch (result.command) {
    case LINK_NS:
      gui::ShowWholeText(*nameServer_, QString::fromStdString(sent_));
      ShowBox(tr("Name server has been changed to '%1'. You MUST restart the services for this to take effect.")
                  .arg(QString::fromStdString(sent_)),
              tr("Name Server Changed"), BoxIcon::Information);
      return;
    case LINK_CHADMIN:
      gui::ShowWholeText(*administrator_, QString::fromStdString(sent_));
      ShowBox(tr("Admin options has been changed. You MUST use the new settings to log on next time."),
              tr("Admin Options Changed"), BoxIcon::Information);
      return;
    // service_ holds the name Remember kept for the start or stop request that was written.
    case LINK_RESTART: ShowService(service_, true); return;
    case LINK_STOP: ShowService(service_, false); return;
    case LINK_ADDDOMAIN:
    case LINK_DELDOMAIN:
      // The Users page may not exist yet, and ReloadDomains does nothing until that page is built.
      if (UserPage* users = Sheet().Users()) users->ReloadDomains();
      return;
    default: return;
  }
}

void SystemPage::OnAddDomain() {
  RunDialog(new CAddDomainDlg(this), [this](CAddDomainDlg& dialog) {
    // The add result only reloads the domain list, so no value needs remembering.
    if (AdminLink* link = IdleLink()) Written(link->SendAddDomain(dialog.Name(), dialog.Address(), dialog.Directory()));
  });
}

void SystemPage::OnChangeAdministrator() {
  RunDialog(new CAdminLoginDlg(this), [this](CAdminLoginDlg& dialog) {
    // Only the new user name is kept for display; the password is sent and not stored.
    if (AdminLink* link = IdleLink()) Remember(sent_, dialog.User(), [&] { return link->SendChAdmin(dialog.User(), dialog.Password()); });
  });
}

void SystemPage::OnChangeNameServer() {
  // The dialog starts from the name server currently shown.
  RunDialog(new CNameServerDlg(nameServer_->text(), this), [this](CNameServerDlg& dialog) {
    if (AdminLink* link = IdleLink()) Remember(sent_, dialog.NameServer(), [&] { return link->SendNs(dialog.NameServer()); });
  });
}

void SystemPage::OnDeleteDomain() {
  AdminLink* link = Link();
  if (!link) return;
  // Set before the request, so DeletionPending reports true for as long as the list is awaited.
  deletionPending_ = true;
  // The sheet's domain names are emptied before asking, so they hold only the list this request
  // returns.
  Sheet().DomainNames().clear();
  link->SendDomain();
}

void SystemPage::OnDomainsForDeletion(const std::vector<std::string>& names) {
  deletionPending_ = false;
  // The flag is cleared before the dialog opens, so a cancelled dialog leaves it false as well.
  RunDialog(new CDeleteDomainDlg(names, this), [this](CDeleteDomainDlg& dialog) {
    if (AdminLink* link = IdleLink()) Remember(sent_, dialog.Chosen(), [&] { return link->SendDelDomain(dialog.Chosen()); });
  });
}

void SystemPage::OnService(const std::string& service, QPushButton& button) {
  AdminLink* link = IdleLink();
  if (!link) return;
  // The caption set by ShowService decides the command: "Start" sends a restart, any other caption
  // a stop.
  const bool start = button.text() == tr("Start");
  Remember(service_, service, [&] { return start ? link->SendRestart(service) : link->SendStop(service); });
}

void SystemPage::Remember(std::string& field, const std::string& value, const std::function<Refusal()>& send) {
  // For example, with sent_ "ns1" and a click for "ns2": sent_ becomes "ns2" and previous holds
  // "ns1". If Written reports the send refused, sent_ goes back to "ns1".
  std::string previous = std::exchange(field, value);
  if (!Written(send())) field = std::move(previous);
}

}  // namespace ostrane::falkrin
