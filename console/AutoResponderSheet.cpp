/*
 * Puts the one auto-responder page into the account sheet: OnInitPages passes the sheet's input to
 * the page, and Collect returns the page's refusal or nothing.
 */
#include "console/AutoResponderSheet.h"

#include "console/AutoResponderPage.h"

namespace ostrane::console {

CAutoResponderSheet::CAutoResponderSheet(QWidget* parent)
    : CAccountSheet("Auto Responder", parent), page_(new CAutoResponderPage) {
  AddPage(page_, "Auto Responder");
}

void CAutoResponderSheet::OnInitPages() { page_->OnInitDialog(input); }

std::optional<std::string> CAutoResponderSheet::Collect(AccountRows& result, QString& domainName) {
  return page_->OnOK(result, domainName);
}

}  // namespace ostrane::console
