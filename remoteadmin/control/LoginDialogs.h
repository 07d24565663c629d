#pragma once

// The dialogs that ask for a user name and a password: the login before a
// connection, and the administrator's new login on the system page.

#include "remoteadmin/control/ControlDialog.h"

#include <string>

class QFormLayout;
class QLineEdit;

namespace ostrane::falkrin {

// A user name and a password, checked at OK by the rule the derived dialog gives.
class CCredentialsDlg : public CControlDialog {
 public:
  std::string User() const { return user_; }
  std::string Password() const { return password_; }

 protected:
  using CControlDialog::CControlDialog;
  void AddCredentialEdits(QFormLayout& form);
  virtual DialogCheck Check(const std::string& user, const std::string& password) const = 0;
  bool OnOK() override;

 private:
  QLineEdit* userEdit_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  std::string user_;
  std::string password_;
};

class CLoginDlg : public CCredentialsDlg {
  Q_OBJECT

 public:
  explicit CLoginDlg(QWidget* parent = nullptr);

 protected:
  DialogCheck Check(const std::string& user, const std::string& password) const override;
};

class CAdminLoginDlg : public CCredentialsDlg {
  Q_OBJECT

 public:
  explicit CAdminLoginDlg(QWidget* parent = nullptr);

 protected:
  DialogCheck Check(const std::string& user, const std::string& password) const override;
};

// A password field: its characters are not shown.
QLineEdit* AddPasswordEdit(QFormLayout& form, const QString& label, const QString& objectName);

}  // namespace ostrane::falkrin
