/*
 * Ties a domain-list page to its modal sheet. The constructor gives the page its domain ID and
 * adds it. Load fills the page and titles the sheet with the domain's name. OK has the page store
 * its list and lets the sheet close.
 */
#include "console/DomainListSheet.h"

#include "console/ConsoleDatabase.h"
#include "console/DomainLookup.h"

namespace ostrane::console {

QString CDomainListPage::OnInitDialog() {
  // An unknown domain ID gives an empty name, so the title becomes the prefix alone.
  const QString name = QString::fromStdString(DomainNameOf(*g_pDatabase, domainId_).value_or(""));
  ShowStoredList();
  return name;
}

CDomainListSheet::CDomainListSheet(const QString& caption, const QString& titlePrefix, CDomainListPage* page,
                                   const QString& pageCaption, long domainId, QWidget* parent)
    : CModalSheet(caption, parent), titlePrefix_(titlePrefix), page_(page) {
  page_->SetDomainId(domainId);
  AddPage(page_, pageCaption);
}

void CDomainListSheet::Load() { setWindowTitle(titlePrefix_ + page_->OnInitDialog()); }

bool CDomainListSheet::OnOK() {
  page_->OnOK();
  return true;
}

}  // namespace ostrane::console
