#pragma once

// The "Pop Info" page of the user editor. It loads the stored account itself when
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
class QListWidget;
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

}  // namespace ostrane::console
