#pragma once

// The dialogs of the three kinds of account on the user page. In edit mode,
// set before the dialog is shown, the user name cannot be changed, so an
// existing account keeps its name.

#include "remoteadmin/control/ControlDialog.h"

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace ostrane::falkrin {

class CUserInfoDlg : public CControlDialog {
  Q_OBJECT

 public:
  explicit CUserInfoDlg(bool editMode, QWidget* parent = nullptr);
  void SetAccount(const std::string& user, const std::string& password, bool disabled);
  std::string User() const { return user_; }
  std::string Password() const { return password_; }
  bool Disabled() const { return disabled_; }

 protected:
  bool OnOK() override;

 private:
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  QCheckBox* disable_;
  std::string user_;
  std::string password_;
  bool disabled_ = false;
};

class CForwardsDlg : public CControlDialog {
  Q_OBJECT

 public:
  // The addresses fill the forward list in their order.
  CForwardsDlg(bool editMode, const std::vector<std::string>& addresses, QWidget* parent = nullptr);
  void SetAccount(const std::string& user, const std::string& password);
  std::string User() const { return user_; }
  std::string Password() const { return password_; }
  // The forward list, top to bottom.
  const std::vector<std::string>& Addresses() const { return addresses_; }

  // ADDIT: the typed address joins the list, unless the list holds it already
  // (letter case aside): then a beep, and the edit is emptied either way.
  void OnAddIt();
  // DELIT: deletes the selected address.
  void OnDelIt();

 protected:
  bool OnOK() override;

 private:
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  QListWidget* list_;
  QLineEdit* addressEdit_;
  std::string user_;
  std::string password_;
  std::vector<std::string> addresses_;
};

class CAutoResponderDlg : public CControlDialog {
  Q_OBJECT

 public:
  // The fields are the subject, the introduction and the message path; fewer
  // than three leave the others empty.
  CAutoResponderDlg(bool editMode, const std::string& user, const std::vector<std::string>& fields,
                    QWidget* parent = nullptr);
  std::string User() const { return user_; }
  // Subject, introduction, message path.
  const std::vector<std::string>& Fields() const { return fields_; }

 protected:
  bool OnOK() override;

 private:
  QLineEdit* userEdit_;
  QLineEdit* fieldEdits_[3];
  std::string user_;
  std::vector<std::string> fields_;
};

}  // namespace ostrane::falkrin
