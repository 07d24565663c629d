/*
 * Two credential dialogs share one base. Each derived constructor picks the container, a plain
 * form or a titled group, and fills it through AddCredentialEdits. At OK, the base copies both
 * fields into user_ and password_ and then asks the derived Check whether they pass.
 */
#include "remoteadmin/control/LoginDialogs.h"

#include "platform/gui/EditorWidgets.h"

#include <QFormLayout>
#include <QLineEdit>

namespace ostrane::falkrin {

QLineEdit* AddPasswordEdit(QFormLayout& form, const QString& label, const QString& objectName) {
  QLineEdit* edit = gui::AddEdit(form, label, objectName);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// OnOK dereferences both edits, so every derived constructor must call this before the dialog can
// be accepted.
void CCredentialsDlg::AddCredentialEdits(QFormLayout& form) {
  userEdit_ = gui::AddEdit(form, tr("UserName:"), "userName");
  passwordEdit_ = AddPasswordEdit(form, tr("Password:"), "password");
}

bool CCredentialsDlg::OnOK() {
  // The values are stored before the check, so User() and Password() return the last attempt even
  // when Check refuses it.
  user_ = TextOf(*userEdit_);
  password_ = TextOf(*passwordEdit_);
  return Passes(Check(user_, password_));
}

CLoginDlg::CLoginDlg(QWidget* parent) : CCredentialsDlg(tr("Login Validation"), parent) {
  AddCredentialEdits(AddForm());
}

DialogCheck CLoginDlg::Check(const std::string& user, const std::string& password) const {
  return CheckLoginFields(user, password);
}

CAdminLoginDlg::CAdminLoginDlg(QWidget* parent) : CCredentialsDlg(tr("Administrator Login"), parent) {
  AddCredentialEdits(AddGroup(tr("Login Properties"), "loginProperties"));
}

// The same fields as CLoginDlg, judged by the administrator rule instead.
DialogCheck CAdminLoginDlg::Check(const std::string& user, const std::string& password) const {
  return CheckAdminLoginFields(user, password);
}

}  // namespace ostrane::falkrin
