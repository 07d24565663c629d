/*
 * Builds the system page's name server and domain dialogs on the shared frame. Each OnOK copies
 * its fields into plain strings that the page reads after OK, then runs the checks; a failed check
 * or a No answer keeps the dialog open with what was typed.
 */
#include "remoteadmin/control/DomainDialogs.h"

#include "platform/gui/EditorWidgets.h"
#include "platform/gui/Ui.h"
#include "remoteadmin/control/ControlBoxes.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace ostrane::falkrin {

CNameServerDlg::CNameServerDlg(const QString& nameServer, QWidget* parent)
    : CControlDialog(tr("Name Server"), parent) {
  QFormLayout& form = AddGroup(tr("Name Server for Resolver"), "nameServerGroup");
  edit_ = new QLineEdit(nameServer);
  edit_->setObjectName("nameServer");
  form.addRow(edit_);
}

bool CNameServerDlg::OnOK() {
  // The value is stored even when the check then fails; the page reads it only after an OK ending.
  nameServer_ = TextOf(*edit_);
  return Passes(CheckNameServerField(nameServer_));
}

CAddDomainDlg::CAddDomainDlg(QWidget* parent) : CControlDialog(tr("Add Domain"), parent) {
  QFormLayout& form = AddGroup(tr("Domain Information"), "domainInformation");
  nameEdit_ = gui::AddEdit(form, tr("Name:"), "domainName");
  addressEdit_ = gui::AddEdit(form, tr("IP:"), "domainAddress");
  directoryEdit_ = gui::AddEdit(form, tr("Directory:"), "domainDirectory");
  OkButton().setText(tr("Add"));
}

bool CAddDomainDlg::OnOK() {
  name_ = TextOf(*nameEdit_);
  address_ = TextOf(*addressEdit_);
  directory_ = TextOf(*directoryEdit_);
  // The confirmation is asked only once the fields pass; Yes ends the dialog, No keeps it open.
  if (!Passes(CheckAddDomainFields(name_, address_, directory_))) return false;
  return ShowBox(QString::fromUtf8(kConfirmAddDomain), tr("Falkrin - Confirm Addition"), BoxIcon::Question,
                 gui::MB_YESNO) == gui::IDYES;
}

CDeleteDomainDlg::CDeleteDomainDlg(const std::vector<std::string>& names, QWidget* parent)
    : CControlDialog(tr("Domain(s)"), parent), list_(new QListWidget) {
  QFormLayout& form = AddGroup(tr("Domains"), "domainsGroup");
  list_->setObjectName("domains");
  for (const auto& name : names) list_->addItem(QString::fromStdString(name));
  form.addRow(list_);
  OkButton().setText(tr("Delete"));
}

bool CDeleteDomainDlg::OnOK() {
  // Without a selected line nothing goes further; the box explains and the dialog stays open.
  if (!gui::HasSelectedLine(*list_)) {
    ShowBox(tr("You must first select a domain before you can delete it."), tr("Falkrin - No Selection"),
            BoxIcon::Information);
    return false;
  }
  if (ShowBox(QString::fromUtf8(kConfirmDeleteDomain), tr("Falkrin - Confirm Delete"), BoxIcon::Question,
              gui::MB_YESNO) != gui::IDYES) {
    return false;
  }
  // Read only after Yes, so Chosen stays empty on every other ending.
  chosen_ = list_->currentItem()->text().toStdString();
  return true;
}

}  // namespace ostrane::falkrin
