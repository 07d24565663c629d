#include "console/SystemPage.h"

#include "console/ConsoleArt.h"
#include "console/ConsoleDatabase.h"
#include "console/InsertDomain.h"
#include "console/MailSheet.h"
#include "console/ServerControl.h"
#include "console/SingleRow.h"
#include "console/UsersPage.h"
#include "platform/diag/Registry.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DomainRows.h"
#include "records/Domains.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrane::console {
namespace {

constexpr char kServiceValue[] = "Service";
constexpr int kDomainIdRole = Qt::UserRole;

std::string Text(const QLineEdit& edit) { return edit.text().toStdString(); }

DomainFields FieldsOf(const DomainValues& values) {
  return {values.name.toStdString(), values.ip.toStdString(), values.dir.toStdString(), values.emailLimit};
}

// Runs `write`; a directory the dialog made for a row that was not written
// (nothing to write, or a database error) is taken away again.
template <typename Write>
void KeepDirectoryOnlyIf(const DomainValues& values, Write write) {
  bool written = false;
  try {
    written = write();
  } catch (...) {
    RemoveCreatedDomainDirectory(values.dir.toStdString(), values.directoryMade);
    throw;
  }
  if (!written) RemoveCreatedDomainDirectory(values.dir.toStdString(), values.directoryMade);
}

void ShowRefusal(const DomainCheck& check) {
  gui::AfxMessageBox(QString::fromStdString(check.Text()), gui::MB_OK | gui::MB_ICONEXCLAMATION);
}

}  // namespace

// The server rows exist from the start: the main window starts servers through
// them before the page is first shown.
System::System(CMailSheet& sheet)
    : CPropertyPage(sheet, "System"),
      servers_(new ServerControl(sheet, this)),
      host_(new QLineEdit(this)),
      domainIp_(new QLineEdit(this)),
      nameServer_(new QLineEdit(this)),
      tray_(new QCheckBox("Place Server in Tray", this)),
      service_(new QCheckBox("Execute as Service", this)),
      domains_(new QListWidget(this)),
      add_(new QPushButton("Add", this)),
      delete_(new QPushButton("Delete", this)),
      save_(MakePictureButton(ButtonArt::Save, "Save the server settings", this)) {
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel("Host Name:", this), 0, 0);
  fields->addWidget(host_, 0, 1);
  fields->addWidget(new QLabel("Domain IP:", this), 1, 0);
  fields->addWidget(domainIp_, 1, 1);
  fields->addWidget(new QLabel("Name Server:", this), 2, 0);
  fields->addWidget(nameServer_, 2, 1);
  fields->addWidget(tray_, 3, 0, 1, 2);
  fields->addWidget(service_, 4, 0, 1, 2);

  auto* domainButtons = new QVBoxLayout;
  domainButtons->addWidget(add_);
  domainButtons->addWidget(delete_);
  domainButtons->addStretch();
  auto* domainRow = new QHBoxLayout;
  domainRow->addWidget(domains_);
  domainRow->addLayout(domainButtons);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(servers_);
  layout->addLayout(fields);
  layout->addLayout(domainRow);
  layout->addWidget(save_);

  connect(save_, &QPushButton::clicked, this, gui::Guarded([this] { OnSave(); }));
  connect(add_, &QPushButton::clicked, this, gui::Guarded([this] { OnAddDomain(); }));
  connect(delete_, &QPushButton::clicked, this, gui::Guarded([this] { OnDeleteDomain(); }));
  connect(domains_, &QListWidget::itemDoubleClicked, this, gui::Guarded([this] { OnEditDomain(); }));
}

// A database error while loading is shown with the driver's text; the page
// stays, so the console goes on.
void System::OnInitDialog() {
  // In the order of the stored values ReadStoredValues hands over.
  for (QLineEdit* edit : {host_, domainIp_, nameServer_}) shown_.Add(*edit);
  for (ServerKind kind : {ServerKind::Pop3, ServerKind::Smtp, ServerKind::Admin}) {
    shown_.Add(servers_->StartupBox(kind));
  }
  shown_.Add(*tray_);
  serviceField_ = shown_.Add(*service_);
  gui::GuardSlot([this] {
    ReadStoredValues();
    FillDomainList();
  });
  // The servers run as services here as on NT, so the switch can be changed.
  service_->setEnabled(true);
}

void System::OnSetActive() { gui::GuardSlot([this] { ReadStoredValues(); }); }

void System::ReadStoredValues() {
  OsMailProps& system = Sheet().m_System;
  system.m_strFilter.clear();
  system.Requery();
  const bool row = !system.IsEOF();
  auto text = [row](const std::string& value) { return QVariant(row ? QString::fromStdString(value) : QString()); };
  auto flag = [row](bool value) { return QVariant(row && value); };
  shown_.Read({text(system.m_Host), text(system.m_Domain), text(system.m_NameServer), flag(system.m_AutoPOP3),
               flag(system.m_AutoSMTP), flag(system.m_AutoAdmin), flag(system.m_Tray),
               QVariant(RegQueryDword(kSuiteKey, kServiceValue).value_or(0) == 1)});
}

void System::OnSave() {
  // Only the fields changed since the page read the row are written, so values
  // stored meanwhile by another program stay. The log switches and
  // DisableReverseLookup belong to other pages and are never written here.
  OsMailProps& system = Sheet().m_System;
  // A missing row is added whatever the values: every field is then written.
  const bool added = RequerySingleRow(system, g_pDatabase);
  auto changed = [&](int field) { return added || shown_.Changed(field); };
  system.Edit();
  if (changed(kHostField)) system.m_Host = Text(*host_);
  if (changed(kDomainIpField)) system.m_Domain = Text(*domainIp_);
  if (changed(kNameServerField)) system.m_NameServer = Text(*nameServer_);
  if (changed(kAutoPop3Field)) system.m_AutoPOP3 = servers_->StartupBox(ServerKind::Pop3).isChecked();
  if (changed(kAutoSmtpField)) system.m_AutoSMTP = servers_->StartupBox(ServerKind::Smtp).isChecked();
  if (changed(kAutoAdminField)) system.m_AutoAdmin = servers_->StartupBox(ServerKind::Admin).isChecked();
  if (changed(kTrayField)) system.m_Tray = tray_->isChecked();
  bool written = system.Update() || added;

  if (shown_.Changed(serviceField_)) {
    if (!RegSetDword(kSuiteKey, kServiceValue, service_->isChecked() ? 1 : 0)) {
      ReadStoredValues();
      gui::AfxMessageBox(kRegistrySaveFailedText, gui::MB_ICONEXCLAMATION);
      return;
    }
    written = true;
  }
  ReadStoredValues();
  if (!written) {
    gui::AfxMessageBox(kNothingChangedText, gui::MB_ICONINFORMATION);
    return;
  }
  gui::AfxMessageBox(kSystemSavedText, gui::MB_ICONEXCLAMATION);
}

// Each line keeps its row's ID: the dialogs and Delete act on the row the
// administrator chose, even where two rows share a name.
void System::FillDomainList() {
  domains_->clear();
  CDomains& domains = Sheet().m_Domains;
  domains.m_strFilter.clear();
  domains.Requery();
  for (; !domains.IsEOF(); domains.MoveNext()) {
    auto* item = new QListWidgetItem(QString::fromStdString(domains.m_Name), domains_);
    item->setData(kDomainIdRole, QVariant::fromValue(domains.m_ID));
  }
}

void System::OnAddDomain() {
  CInsertDomain dialog(-1, this);
  if (gui::Ui().RunModal(dialog) == gui::IDOK) {
    // The row and both accounts in one transaction: "postmaster" first, then "root".
    const DomainValues& values = dialog.Values();
    KeepDirectoryOnlyIf(values, [&] {
      const AddedDomain added =
          AddDomainWithBuiltInAccounts(*g_pDatabase, FieldsOf(values), BuiltInAccountOrder::PostmasterFirst);
      // Another program may have taken the name or directory since the dialog checked them.
      if (!added.check.Accepted()) ShowRefusal(added.check);
      return added.id != 0;
    });
    Sheet().UsersPage().RebuildTree();
  }
  FillDomainList();
}

void System::OnEditDomain() {
  QListWidgetItem* item = domains_->currentItem();
  if (!item) return;
  CInsertDomain dialog(item->data(kDomainIdRole).value<long>(), this);
  if (gui::Ui().RunModal(dialog) == gui::IDOK) {
    const DomainValues& values = dialog.Values();
    KeepDirectoryOnlyIf(values, [&] {
      const DomainCheck check = UpdateDomainRow(*g_pDatabase, values.id, FieldsOf(values));
      if (!check.Accepted()) ShowRefusal(check);
      return check.Accepted();
    });
    Sheet().UsersPage().RebuildTree();
  }
  FillDomainList();
}

void System::OnDeleteDomain() {
  QListWidgetItem* item = domains_->currentItem();
  if (!item || !item->isSelected()) {
    gui::AfxMessageBox("You must select a domain from the list before you can delete anything.",
                       gui::MB_ICONINFORMATION);
    return;
  }
  const QString name = item->text();
  const long id = item->data(kDomainIdRole).value<long>();
  if (gui::AfxMessageBox(" WARNING: You are about to delete an entire domain from the list. Once removed, it "
                         "disables all use of the domain for mail. This will impact all users, autoresponders, "
                         "mailing lists and executables under it. Are you sure you wish to proceed?",
                         gui::MB_YESNO | gui::MB_ICONQUESTION) != gui::IDYES) {
    return;
  }
  // The selected row (by its ID, not its name) and everything of its accounts
  // go in one transaction; a row deleted meanwhile deletes nothing.
  if (DeleteDomainRowsById(*g_pDatabase, id).outcome != DeletedDomain::Outcome::kDeleted) {
    gui::AfxMessageBox(QString("The domain \"%1\" is no longer in the database. Nothing was deleted.").arg(name),
                       gui::MB_ICONINFORMATION);
  }
  Sheet().UsersPage().RebuildTree();
  FillDomainList();
}

}  // namespace ostrane::console
