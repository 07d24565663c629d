#pragma once

// "Forward(s)/Aliases": a forward account's name, password, "Store Mail on
// Server" switch, domain and the addresses it forwards to. While an existing
// account is edited, ADDIT and DELIT store their change in [Forwards] at once
// (even if the sheet is cancelled afterwards); for a new account they only edit
// the list, which the caller stores with the account.

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ostrane::console {

class CAddForwardPage : public QWidget {
  Q_OBJECT

 public:
  explicit CAddForwardPage(QWidget* parent = nullptr);
  void OnInitDialog(const AccountEditorInput& input);
  std::optional<std::string> OnOK(AccountRows& result, QString& domainName) const;

  void OnAddIt();
  void OnDelIt();

  QLineEdit* userName;
  QLineEdit* password;
  QCheckBox* storeToDisk;
  QComboBox* domain;
  QListWidget* forwards;
  QLineEdit* newAddress;
  QPushButton* addIt;
  QPushButton* delIt;

 private:
  bool editing_ = false;
  long accountId_ = 0;
};

}  // namespace ostrane::console
