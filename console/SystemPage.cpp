#include "console/SystemPage.h"

#include "console/ConsoleDatabase.h"
#include "console/InsertDomain.h"
#include "console/MailSheet.h"
#include "console/ServerControl.h"
#include "console/UsersPage.h"
#include "platform/diag/Registry.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DomainRows.h"
#include "records/Domains.h"
#include "records/SqlText.h"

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

std::string Text(const QLineEdit& edit) { return edit.text().toStdString(); }

DomainFields FieldsOf(const DomainValues& values) {
  return {values.name.toStdString(), values.ip.toStdString(), values.dir.toStdString(), values.emailLimit};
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
      save_(new QPushButton("SAVE", this)) {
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
void System::OnInitDialog() { gui::GuardSlot([this] { LoadValues(); }); }

void System::LoadValues() {
  OsMailProps& system = Sheet().m_System;
  system.m_strFilter.clear();
  system.Requery();
  if (!system.IsEOF()) {
    host_->setText(QString::fromStdString(system.m_Host));
    domainIp_->setText(QString::fromStdString(system.m_Domain));
    nameServer_->setText(QString::fromStdString(system.m_NameServer));
    servers_->StartupBox(ServerKind::Pop3).setChecked(system.m_AutoPOP3);
    servers_->StartupBox(ServerKind::Smtp).setChecked(system.m_AutoSMTP);
    servers_->StartupBox(ServerKind::Admin).setChecked(system.m_AutoAdmin);
    tray_->setChecked(system.m_Tray);
  }
  FillDomainList();
  service_->setChecked(RegQueryDword(kSuiteKey, kServiceValue).value_or(0) == 1);
  // The servers run as services here as on NT, so the switch can be changed.
  service_->setEnabled(true);
}

void System::OnSave() {
  OsMailProps& system = Sheet().m_System;
  system.m_strFilter.clear();
  system.Requery();
  if (system.IsEOF()) {
    system.AddNew();
  } else {
    system.Edit();
  }
  // Only these columns: the log switches and DisableReverseLookup belong to other pages.
  system.m_Host = Text(*host_);
  system.m_Domain = Text(*domainIp_);
  system.m_NameServer = Text(*nameServer_);
  system.m_AutoPOP3 = servers_->StartupBox(ServerKind::Pop3).isChecked();
  system.m_AutoSMTP = servers_->StartupBox(ServerKind::Smtp).isChecked();
  system.m_AutoAdmin = servers_->StartupBox(ServerKind::Admin).isChecked();
  system.m_Tray = tray_->isChecked();
  system.Update();

  if (!RegSetDword(kSuiteKey, kServiceValue, service_->isChecked() ? 1 : 0)) {
    gui::AfxMessageBox(kRegistrySaveFailedText, gui::MB_ICONEXCLAMATION);
    return;
  }
  gui::AfxMessageBox(kSystemSavedText, gui::MB_ICONEXCLAMATION);
}

void System::FillDomainList() {
  domains_->clear();
  CDomains& domains = Sheet().m_Domains;
  domains.m_strFilter.clear();
  domains.Requery();
  for (; !domains.IsEOF(); domains.MoveNext()) domains_->addItem(QString::fromStdString(domains.m_Name));
}

void System::OnAddDomain() {
  CInsertDomain dialog(QString(), this);
  if (gui::Ui().RunModal(dialog) == gui::IDOK) {
    // The row and both accounts in one transaction: "postmaster" first, then "root".
    AddDomainWithBuiltInAccounts(*g_pDatabase, FieldsOf(dialog.Values()), BuiltInAccountOrder::PostmasterFirst);
    Sheet().UsersPage().RebuildTree();
  }
  FillDomainList();
}

void System::OnEditDomain() {
  QListWidgetItem* item = domains_->currentItem();
  if (!item) return;
  CInsertDomain dialog(item->text(), this);
  if (gui::Ui().RunModal(dialog) == gui::IDOK) {
    const DomainValues& values = dialog.Values();
    CDomains domain(g_pDatabase, {"ID", "Name", "IP", "Dir", "EmailLimit"});
    domain.m_strFilter = FormatFilter("ID = %ld", values.id);
    domain.Open();
    if (!domain.IsEOF()) {
      domain.Edit();
      domain.m_IP = values.ip.toStdString();
      domain.m_Name = values.name.toStdString();
      domain.m_Dir = values.dir.toStdString();
      domain.m_EmailLimit = values.emailLimit;
      domain.Update();
    }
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
  if (gui::AfxMessageBox(" WARNING: You are about to delete an entire domain from the list. Once removed, it "
                         "disables all use of the domain for mail. This will impact all users, autoresponders, "
                         "mailing lists and executables under it. Are you sure you wish to proceed?",
                         gui::MB_YESNO | gui::MB_ICONQUESTION) != gui::IDYES) {
    return;
  }
  // The domain's row and everything of its accounts go in one transaction; a
  // name without a row deletes nothing (no account of some other "domain 0").
  if (!DeleteDomainRows(*g_pDatabase, name.toStdString())) {
    gui::AfxMessageBox(QString("The domain \"%1\" is no longer in the database. Nothing was deleted.").arg(name),
                       gui::MB_ICONINFORMATION);
  }
  Sheet().UsersPage().RebuildTree();
  FillDomainList();
}

}  // namespace ostrane::console
