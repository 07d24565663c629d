#pragma once

// The four pages of the user editor CUserInfo, in tab order. Each page loads the
// stored account itself when the sheet opens on an existing one, and at OK
// checks its values and copies them into the sheet's result.

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace ostrane::console {

// "Pop Info": name, password, disk limit, disable switch, domain and post groups.
class POPInformation : public QWidget {
  Q_OBJECT

 public:
  explicit POPInformation(QWidget* parent = nullptr);
  void OnInitDialog(const AccountEditorInput& input);
  // The refusal text, or nothing when the values were copied into `result`.
  std::optional<std::string> OnOK(const AccountEditorInput& input, AccountRows& result, QString& domainName) const;

  void OnAddGroup();
  void OnDeleteGroup();

  QLineEdit* userName;
  QLineEdit* password;
  QLineEdit* diskLimit;
  QCheckBox* disable;
  QComboBox* domain;
  QListWidget* groups;
  QComboBox* groupChooser;
  QPushButton* addGroup;
  QPushButton* deleteGroup;
};

// "Personal": title, names, phones and address. Birthdate is shown empty and
// neither loaded nor handed back.
class UserInformation : public QWidget {
  Q_OBJECT

 public:
  explicit UserInformation(QWidget* parent = nullptr);
  void OnInitDialog(const AccountEditorInput& input);
  void OnOK(AccountFields& fields) const;

  QLineEdit* title;
  QLineEdit* first;
  QLineEdit* middle;
  QLineEdit* last;
  QLineEdit* home;
  QLineEdit* work;
  QLineEdit* address1;
  QLineEdit* address2;
  QLineEdit* city;
  QLineEdit* state;
  QLineEdit* postal;
  QLineEdit* country;
  QLineEdit* birthdate;
};

// "  Billing  ": card and bank details, amounts, comment, monthly switch.
class BillingInformation : public QWidget {
  Q_OBJECT

 public:
  explicit BillingInformation(QWidget* parent = nullptr);
  void OnInitDialog(const AccountEditorInput& input);
  void OnOK(AccountFields& fields) const;

  QComboBox* card;
  QLineEdit* cardUser;
  QLineEdit* cardNum;
  QLineEdit* expiry;
  QLineEdit* bankName;
  QLineEdit* bankUser;
  QLineEdit* accountNum;
  QLineEdit* routing;
  QLineEdit* amount;
  QLineEdit* balance;
  QPlainTextEdit* comment;
  QCheckBox* monthly;
};

// "Admin": remote administration switch and the administered domains.
class UserAdmin : public QWidget {
  Q_OBJECT

 public:
  explicit UserAdmin(QWidget* parent = nullptr);
  void OnInitDialog(const AccountEditorInput& input);
  std::optional<std::string> OnOK(AccountRows& result) const;

  void OnAddDomain();
  void OnRemoveDomain();

  QCheckBox* remoteAdmin;
  QComboBox* chooser;
  QListWidget* adminDomains;
  QPushButton* add;
  QPushButton* remove;
};

}  // namespace ostrane::console
