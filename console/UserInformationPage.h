#pragma once

// The "Personal" page of the user editor. It loads the stored account itself when
// the editor opens on an existing one, and at OK checks its values and copies
// them into the editor's result.

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"

#include <QWidget>

#include <optional>
#include <string>

class QLineEdit;

namespace ostrane::console {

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

}  // namespace ostrane::console
