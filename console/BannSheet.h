#pragma once

// The site bans of one domain: the ordered allow and block rules over IPv4
// address ranges that the SMTP server applies to its callers ([Banns]). The list
// is edited in memory; OK replaces the domain's stored rules with it in one
// transaction, numbering them 1..n in list order; Cancel stores nothing.

#include "console/BannPattern.h"
#include "console/DomainListSheet.h"

#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace ostrane {
class CDatabase;
}

namespace ostrane::console {

class CBannPage : public CDomainListPage {
  Q_OBJECT

 public:
  explicit CBannPage(QWidget* parent = nullptr);

  // Replaces the domain's stored rules with the list.
  void OnOK() override;

  // "Admit -->" and "Block-->": add the typed pattern as a rule, or say it is invalid.
  void OnAdmit() { AddRule(true); }
  void OnBlock() { AddRule(false); }
  void OnDelete();
  void OnUp() { Move(-1); }
  void OnDown() { Move(+1); }

  QLineEdit& PatternEdit() const { return *pattern_; }
  QListWidget& Rules() const { return *rules_; }
  QPushButton& AdmitButton() const { return *admit_; }
  QPushButton& BlockButton() const { return *block_; }
  QPushButton& DeleteButton() const { return *delete_; }
  QPushButton& UpButton() const { return *up_; }
  QPushButton& DownButton() const { return *down_; }

 protected:
  // Shows the domain's rules in their order.
  void ShowStoredList() override;

 private:
  void AddRule(bool allow);
  void AppendRule(const BannRule& rule);
  void Move(int step);

  QLineEdit* pattern_;
  QListWidget* rules_;
  QPushButton* admit_;
  QPushButton* block_;
  QPushButton* delete_;
  QPushButton* up_;
  QPushButton* down_;
};

// Load() makes the caption "Ban(s) for Domain: " and the name.
class CBannSheet : public CDomainListSheet {
  Q_OBJECT

 public:
  explicit CBannSheet(long domainId, QWidget* parent = nullptr);

  CBannPage& Page() const { return static_cast<CBannPage&>(DomainPage()); }
};

// The domain's stored rules in their order.
std::vector<BannRule> ReadBannRules(CDatabase& db, long domainId);
// Replaces the domain's stored rules, numbered 1..n; one transaction.
void ReplaceBannRules(CDatabase& db, long domainId, const std::vector<BannRule>& rules);

}  // namespace ostrane::console
