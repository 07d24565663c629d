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

CLoginDlg::CLoginDlg(QWidget* parent) : CControlDialog(tr("Login Validation"), parent) {
  QFormLayout& form = AddForm();
  userEdit_ = gui::AddEdit(form, tr("UserName:"), "userName");
  passwordEdit_ = AddPasswordEdit(form, tr("Password:"), "password");
}

bool CLoginDlg::OnOK() {
  user_ = TextOf(*userEdit_);
  password_ = TextOf(*passwordEdit_);
  return Passes(CheckLoginFields(user_, password_));
}

CAdminLoginDlg::CAdminLoginDlg(QWidget* parent) : CControlDialog(tr("Administrator Login"), parent) {
  QFormLayout& form = AddGroup(tr("Login Properties"), "loginProperties");
  userEdit_ = gui::AddEdit(form, tr("UserName:"), "userName");
  passwordEdit_ = AddPasswordEdit(form, tr("Password:"), "password");
}

bool CAdminLoginDlg::OnOK() {
  user_ = TextOf(*userEdit_);
  password_ = TextOf(*passwordEdit_);
  return Passes(CheckAdminLoginFields(user_, password_));
}

}  // namespace ostrane::falkrin
