#pragma once

// The "  Billing  " page of the user editor. It loads the stored account itself when
// the editor opens on an existing one, and at OK checks its values and copies
// them into the editor's result.

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace ostrane::console {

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

}  // namespace ostrane::console
