#pragma once

// The "Admin" page of the user editor. It loads the stored account itself when
// the editor opens on an existing one, and at OK checks its values and copies
// them into the editor's result.

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

namespace ostrane::console {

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
