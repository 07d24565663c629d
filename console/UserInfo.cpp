/*
 * Assembles the "User Information" editor from four pages, added in tab order, and gives every
 * page the same sheet input when the sheet starts. At OK it collects the pages in a fixed order
 * into one result marked as an ordinary user account, and stops at the first refusal.
 */
#include "console/UserInfo.h"

#include "console/BillingInformationPage.h"
#include "console/PopInformationPage.h"
#include "console/UserAdminPage.h"
#include "console/UserInformationPage.h"

namespace ostrane::console {

CUserInfo::CUserInfo(QWidget* parent)
    : CAccountSheet("User Information", parent),
      popInfo_(new POPInformation),
      personal_(new UserInformation),
      billing_(new BillingInformation),
      admin_(new UserAdmin) {
  AddPage(popInfo_, "Pop Info");
  AddPage(personal_, "Personal");
  AddPage(billing_, "  Billing  ");
  AddPage(admin_, "Admin");
}

void CUserInfo::OnInitPages() {
  popInfo_->OnInitDialog(input);
  personal_->OnInitDialog(input);
  billing_->OnInitDialog(input);
  admin_->OnInitDialog(input);
}

std::optional<std::string> CUserInfo::Collect(AccountRows& result, QString& domainName) {
  result.fields.type = AccountUser;
  // A Pop Info refusal returns before any other page has written into result.
  if (auto refusal = popInfo_->OnOK(input, result, domainName)) return refusal;
  personal_->OnOK(result.fields);
  billing_->OnOK(result.fields);
  // The length check runs only after Personal and Billing, which refuse nothing themselves, have
  // copied their fields. Admin's domain check comes last.
  if (auto refusal = CheckFieldLengths(result.fields)) return refusal;
  return admin_->OnOK(result);
}

}  // namespace ostrane::console
