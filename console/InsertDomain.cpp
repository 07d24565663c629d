/*
 * Builds the domain dialog's single page and moves values between its fields and DomainValues.
 * OnInitDialog, called by the CInsertDomain constructor after SetInputId, starts from empty values
 * and, for a positive ID, loads that [Domain] row. TakeValues, run from OnOK, parses the limit,
 * checks the fields against the database and makes the directory, and only then copies the fields
 * into values_. A failed step shows a message, focuses the field at fault and returns false,
 * leaving values_ as it was.
 */
#include "console/InsertDomain.h"

#include "console/ConsoleArt.h"
#include "console/ConsoleDatabase.h"
#include "mailstore/DomainDirectory.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/DomainRows.h"
#include "records/Domains.h"
#include "records/SqlText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace ostrane::console {

CInsertDomainPage::CInsertDomainPage(QWidget* parent)
    : QWidget(parent),
      name_(new QLineEdit(this)),
      ip_(new QLineEdit(this)),
      dir_(new QLineEdit(this)),
      limit_(new QLineEdit(this)),
      browse_(MakePictureButton(ButtonArt::Folder, "Choose the domain's mail directory", this)) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Name:", this), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel("IP:", this), 1, 0);
  grid->addWidget(ip_, 1, 1);
  grid->addWidget(new QLabel("Directory:", this), 2, 0);
  grid->addWidget(dir_, 2, 1);
  grid->addWidget(browse_, 2, 2);
  grid->addWidget(new QLabel("Email Limit:", this), 3, 0);
  grid->addWidget(limit_, 3, 1);
  grid->addWidget(new QLabel("( Zero [0] means unlimited )", this), 3, 2);
  connect(browse_, &QPushButton::clicked, this, gui::Guarded([this] { OnBrowse(); }));
}

void CInsertDomainPage::OnInitDialog() {
  // Reset first, so a missing row or a database error leaves blank fields and id -1.
  values_ = DomainValues{};
  if (inputId_ > 0) {
    try {
      CDomains domain(g_pDatabase, {"ID", "Name", "IP", "Dir", "EmailLimit"});
      domain.m_strFilter = FormatFilter("ID = %ld", inputId_);
      domain.Open();
      if (!domain.IsEOF()) {
        values_ = {QString::fromStdString(domain.m_Name), QString::fromStdString(domain.m_IP),
                   QString::fromStdString(domain.m_Dir), domain.m_EmailLimit, domain.m_ID, {}};
      }
    } catch (const CDBException& e) {
      values_ = DomainValues{};
      gui::MessageBox(this, QString::fromStdString(e.m_strError), "Error in Database Init", gui::MB_ICONEXCLAMATION);
    }
  }
  ShowValues();
}

void CInsertDomainPage::ShowValues() {
  name_->setText(values_.name);
  ip_->setText(values_.ip);
  dir_->setText(values_.dir);
  limit_->setText(QString::number(values_.emailLimit));
}

void CInsertDomainPage::OnBrowse() {
  if (auto folder = gui::Ui().ChooseFolder(this, "Select a directory", dir_->text())) dir_->setText(*folder);
}

bool CInsertDomainPage::TakeValues() {
  bool isNumber = false;
  // Surrounding spaces are trimmed; an empty or non-integer text such as "10a" fails toLong and
  // nothing is changed.
  const long limit = limit_->text().trimmed().toLong(&isNumber);
  if (!isNumber) {
    gui::AfxMessageBox("Please enter an integer.", gui::MB_OK | gui::MB_ICONEXCLAMATION);
    limit_->setFocus();
    return false;
  }
  // The values are checked before the directory is made: a blank name or
  // address, a relative directory, or one that is or reaches into another
  // domain's, is neither made nor stored.
  const DomainFields fields{name_->text().toStdString(), ip_->text().toStdString(), dir_->text().toStdString()};
  // A new domain, whose id is -1, passes 0 in place of an ID.
  const DomainCheck check = CheckDomainFields(*g_pDatabase, fields, values_.id > 0 ? values_.id : 0);
  if (!check.Accepted()) {
    gui::AfxMessageBox(QString::fromStdString(check.Text()), gui::MB_OK | gui::MB_ICONEXCLAMATION);
    switch (check.refusal) {
      case DomainRefusal::kNameMissing:
      case DomainRefusal::kNameTaken: name_->setFocus(); break;
      case DomainRefusal::kAddressMissing: ip_->setFocus(); break;
      // Every other refusal puts the focus on the directory field.
      default: dir_->setFocus(); break;
    }
    return false;
  }
  // The domain's mail directory is made now, as the administration server's
  // ADDDOMAIN makes it: a domain without one cannot take mail.
  const DomainDirectoryResult made = MakeDomainDirectory(check.dir);
  if (!made.ok) {
    gui::AfxMessageBox(QString("The directory \"%1\" could not be made: %2. Nothing was saved.")
                           .arg(QString::fromStdString(check.dir), QString::fromLocal8Bit(std::strerror(made.error))),
                       gui::MB_OK | gui::MB_ICONEXCLAMATION);
    dir_->setFocus();
    return false;
  }
  values_.name = name_->text();
  values_.ip = ip_->text();
  // The directory kept is the checked form, which may differ from the typed text; name and IP are
  // kept as typed.
  values_.dir = QString::fromStdString(check.dir);
  values_.emailLimit = limit;
  values_.directoryMade = made;
  return true;
}

CInsertDomain::CInsertDomain(long id, QWidget* parent)
    : CModalSheet("Domain", parent), page_(new CInsertDomainPage(this)) {
  page_->SetInputId(id);
  AddPage(page_, "Domain");
  // The fields are filled here, once, after the ID has been set.
  page_->OnInitDialog();
}

}  // namespace ostrane::console
