#pragma once

// The user editor "User Information": a modal sheet of four pages ("Pop Info",
// "Personal", "  Billing  ", "Admin") for one ordinary account. It only reads the
// database; after OK the caller writes the rows from Result().

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"

#include <QDialog>

class QTabWidget;

namespace ostrane::console {

class POPInformation;
class UserInformation;
class BillingInformation;
class UserAdmin;

class CUserInfo : public QDialog {
  Q_OBJECT

 public:
  explicit CUserInfo(QWidget* parent = nullptr);

  // Set before the sheet runs.
  AccountEditorInput input;

  // Every page is built and loaded once, when the sheet is first shown, so the
  // values of pages never visited are the stored ones.
  void InitPages();

  // After OK: the values, post groups and administered domains, and the domain
  // chosen on "Pop Info".
  const AccountRows& Result() const { return result_; }
  const QString& DomainName() const { return domainName_; }

  POPInformation& PopInfo() const { return *popInfo_; }
  UserInformation& Personal() const { return *personal_; }
  BillingInformation& Billing() const { return *billing_; }
  UserAdmin& Admin() const { return *admin_; }
  QTabWidget& Tabs() const { return *tabs_; }

  // Collects every page's values; a refused value is shown and the sheet stays open.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QTabWidget* tabs_;
  POPInformation* popInfo_;
  UserInformation* personal_;
  BillingInformation* billing_;
  UserAdmin* admin_;
  bool initialised_ = false;
  AccountRows result_;
  QString domainName_;
};

}  // namespace ostrane::console
