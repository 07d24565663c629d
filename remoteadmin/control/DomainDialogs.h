#pragma once

// The system page's dialogs for its settings: the name server, and a domain
// to add or to delete.

#include "remoteadmin/control/ControlDialog.h"

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

namespace ostrane::falkrin {

class CNameServerDlg : public CControlDialog {
  Q_OBJECT

 public:
  CNameServerDlg(const QString& nameServer, QWidget* parent = nullptr);
  std::string NameServer() const { return nameServer_; }

 protected:
  bool OnOK() override;

 private:
  QLineEdit* edit_;
  std::string nameServer_;
};

// OK reads "Add"; after the field checks it asks for a confirmation, and No
// keeps the dialog open.
class CAddDomainDlg : public CControlDialog {
  Q_OBJECT

 public:
  explicit CAddDomainDlg(QWidget* parent = nullptr);
  std::string Name() const { return name_; }
  std::string Address() const { return address_; }
  std::string Directory() const { return directory_; }

 protected:
  bool OnOK() override;

 private:
  QLineEdit* nameEdit_;
  QLineEdit* addressEdit_;
  QLineEdit* directoryEdit_;
  std::string name_;
  std::string address_;
  std::string directory_;
};

// The domains in the server's order; OK reads "Delete" and asks for a
// confirmation.
class CDeleteDomainDlg : public CControlDialog {
  Q_OBJECT

 public:
  CDeleteDomainDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);
  std::string Chosen() const { return chosen_; }

 protected:
  bool OnOK() override;

 private:
  QListWidget* list_;
  std::string chosen_;
};

}  // namespace ostrane::falkrin
