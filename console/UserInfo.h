#pragma once

// The user editor "User Information": four pages ("Pop Info", "Personal",
// "  Billing  ", "Admin") for one ordinary account with its post groups and the
// domains it may administer remotely.

#include "console/AccountSheet.h"

namespace ostrane::console {

class POPInformation;
class UserInformation;
class BillingInformation;
class UserAdmin;

class CUserInfo : public CAccountSheet {
  Q_OBJECT

 public:
  explicit CUserInfo(QWidget* parent = nullptr);

  POPInformation& PopInfo() const { return *popInfo_; }
  UserInformation& Personal() const { return *personal_; }
  BillingInformation& Billing() const { return *billing_; }
  UserAdmin& Admin() const { return *admin_; }

 protected:
  void OnInitPages() override;
  std::optional<std::string> Collect(AccountRows& result, QString& domainName) override;

 private:
  POPInformation* popInfo_;
  UserInformation* personal_;
  BillingInformation* billing_;
  UserAdmin* admin_;
};

}  // namespace ostrane::console
