#pragma once

// The dialogs that ask for a user name and a password: the login before a
// connection, and the administrator's new login on the system page.

#include "remoteadmin/control/ControlDialog.h"

#include <string>

class QLineEdit;

namespace ostrane::falkrin {

class CLoginDlg : public CControlDialog {
  Q_OBJECT

 public:
  explicit CLoginDlg(QWidget* parent = nullptr);
  std::string User() const { return user_; }
  std::string Password() const { return password_; }

 protected:
  bool OnOK() override;

 private:
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  std::string user_;
  std::string password_;
};

class CAdminLoginDlg : public CControlDialog {
  Q_OBJECT

 public:
  explicit CAdminLoginDlg(QWidget* parent = nullptr);
  std::string User() const { return user_; }
  std::string Password() const { return password_; }

 protected:
  bool OnOK() override;

 private:
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  std::string user_;
  std::string password_;
};

// A password field: its characters are not shown.
QLineEdit* AddPasswordEdit(QFormLayout& form, const QString& label, const QString& objectName);

}  // namespace ostrane::falkrin
