/*
 * The forward editor sheet, holding one CAddForwardPage; both initialising and collecting on OK
 * pass straight through to that page.
 */
#include "console/AddForwards.h"

#include "console/AddForwardPage.h"

namespace ostrane::console {

CAddForwards::CAddForwards(QWidget* parent) : CAccountSheet("Forward List", parent), page_(new CAddForwardPage) {
  AddPage(page_, "Forward(s)/Aliases");
}

void CAddForwards::OnInitPages() { page_->OnInitDialog(input); }

std::optional<std::string> CAddForwards::Collect(AccountRows& result, QString& domainName) {
  return page_->OnOK(result, domainName);
}

}  // namespace ostrane::console
