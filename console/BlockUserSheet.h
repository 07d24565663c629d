#pragma once

// The blocked senders of one domain ([Blocks]): addresses the SMTP server
// refuses in MAIL FROM. Addresses are kept in lower case. The list is edited in
// memory; OK replaces the domain's stored addresses with it in one transaction;
// Cancel stores nothing.

#include "console/DomainListSheet.h"

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace ostrane {
class CDatabase;
}

namespace ostrane::console {

class CBlockUserPage : public CDomainListPage {
  Q_OBJECT

 public:
  explicit CBlockUserPage(QWidget* parent = nullptr);

  // Replaces the domain's stored addresses with the list.
  void OnOK() override;

  // "Add -->": the typed address in lower case; one longer than a column holds is refused.
  void OnAdd();
  // "<-- Delete": removes the selected address, or beeps.
  void OnDelete();

  QLineEdit& AddressEdit() const { return *address_; }
  QListWidget& Addresses() const { return *addresses_; }
  QPushButton& AddButton() const { return *add_; }
  QPushButton& DeleteButton() const { return *delete_; }

 protected:
  // Shows the domain's blocked addresses.
  void ShowStoredList() override;

 private:
  QLineEdit* address_;
  QListWidget* addresses_;
  QPushButton* add_;
  QPushButton* delete_;
};

// Load() makes the caption "Block(s) for Domain: " and the name.
class CBlockUserSheet : public CDomainListSheet {
  Q_OBJECT

 public:
  explicit CBlockUserSheet(long domainId, QWidget* parent = nullptr);

  CBlockUserPage& Page() const { return static_cast<CBlockUserPage&>(DomainPage()); }
};

// The domain's blocked addresses in stored order.
std::vector<std::string> ReadBlockedSenders(CDatabase& db, long domainId);
// Replaces the domain's blocked addresses; one transaction.
void ReplaceBlockedSenders(CDatabase& db, long domainId, const std::vector<std::string>& senders);

}  // namespace ostrane::console
