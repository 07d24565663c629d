#pragma once

// The "System" page of the console's main sheet: the [System] row (host, its
// address, the name server, the tray and run-on-startup switches), the
// registry's "Execute as Service" value, the list of domains with Add, Delete
// and double-click editing, and the three server rows.

#include "console/PropertyPage.h"
#include "console/ShownValues.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace ostrane::console {

class ServerControl;

// The message after a save that reached the registry too.
inline constexpr char kSystemSavedText[] =
    "You have made changes to the Server Settings which requires you to shutdown and restart Ostrane. Your new "
    "settings will not take affect until the next time you rerun Ostrane.";
inline constexpr char kRegistrySaveFailedText[] =
    "Error while trying to save data to the registry. Not all settings are saved.";

class System : public CPropertyPage {
  Q_OBJECT

 public:
  explicit System(CMailSheet& sheet);

  // Refills the domain list from [Domain] (also run when another program reports
  // that the domains changed).
  void FillDomainList();

  // SAVE: the fields changed since the page read them, the [System] row first,
  // then the registry value "Service"; "saved" only when something was written.
  void OnSave();
  // "Add": the domain dialog, then the domain's row and its built-in accounts.
  void OnAddDomain();
  // "Delete": the selected domain with every account linked to it, after a question.
  void OnDeleteDomain();
  // Double click on a domain: the domain dialog with its values, then its row updated.
  void OnEditDomain();

  // The three server rows with their Start/Stop buttons and start-up boxes.
  ServerControl& Servers() const { return *servers_; }

  QLineEdit& HostEdit() const { return *host_; }
  QLineEdit& DomainIpEdit() const { return *domainIp_; }
  QLineEdit& NameServerEdit() const { return *nameServer_; }
  QCheckBox& TrayBox() const { return *tray_; }
  QCheckBox& ServiceBox() const { return *service_; }
  QListWidget& DomainList() const { return *domains_; }
  QPushButton& AddButton() const { return *add_; }
  QPushButton& DeleteButton() const { return *delete_; }
  QPushButton& SaveButton() const { return *save_; }

 protected:
  void OnInitDialog() override;
  void OnSetActive() override;

 private:
  // The fields of the [System] row, in the order ReadStoredValues reads them.
  enum Field { kHostField, kDomainIpField, kNameServerField, kAutoPop3Field, kAutoSmtpField, kAutoAdminField,
               kTrayField };
  // Reads the [System] row and the registry value into the fields not being edited.
  void ReadStoredValues();

  ShownValues shown_;
  int serviceField_ = 0;

  ServerControl* servers_;
  QLineEdit* host_;
  QLineEdit* domainIp_;
  QLineEdit* nameServer_;
  QCheckBox* tray_;
  QCheckBox* service_;
  QListWidget* domains_;
  QPushButton* add_;
  QPushButton* delete_;
  QPushButton* save_;
};

}  // namespace ostrane::console
