#pragma once

// The blocked senders of one domain ([Blocks]): addresses the SMTP server
// refuses in MAIL FROM. Addresses are kept in lower case. The list is edited in
// memory; OK replaces the domain's stored addresses with it in one transaction;
// Cancel stores nothing.

#include "console/ModalSheet.h"

#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace ostrane {
class CDatabase;
}

namespace ostrane::console {

class CBlockUserPage : public QWidget {
  Q_OBJECT

 public:
  explicit CBlockUserPage(QWidget* parent = nullptr);

  void SetDomainId(long domainId) { domainId_ = domainId; }
  long DomainId() const { return domainId_; }

  // Reads the domain's name and its blocked addresses; returns the name.
  QString OnInitDialog();
  // Replaces the domain's stored addresses with the list.
  void OnOK();

  // "Add -->": the typed address in lower case; one longer than a column holds is refused.
  void OnAdd();
  // "<-- Delete": removes the selected address, or beeps.
  void OnDelete();

  QLineEdit& AddressEdit() const { return *address_; }
  QListWidget& Addresses() const { return *addresses_; }
  QPushButton& AddButton() const { return *add_; }
  QPushButton& DeleteButton() const { return *delete_; }

 private:
  long domainId_ = 0;
  QLineEdit* address_;
  QListWidget* addresses_;
  QPushButton* add_;
  QPushButton* delete_;
};

class CBlockUserSheet : public CModalSheet {
  Q_OBJECT

 public:
  explicit CBlockUserSheet(long domainId, QWidget* parent = nullptr);

  // Loads the page (the caption becomes "Block(s) for Domain: " and the name).
  void Load();
  CBlockUserPage& Page() const { return *page_; }

 protected:
  bool OnOK() override;

 private:
  CBlockUserPage* page_;
};

// The domain's blocked addresses in stored order.
std::vector<std::string> ReadBlockedSenders(CDatabase& db, long domainId);
// Replaces the domain's blocked addresses; one transaction.
void ReplaceBlockedSenders(CDatabase& db, long domainId, const std::vector<std::string>& senders);

}  // namespace ostrane::console
