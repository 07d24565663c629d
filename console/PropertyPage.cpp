/*
 * Keeps a one-shot flag so each page's OnInitDialog runs at most once, always before its
 * OnSetActive.
 */
#include "console/PropertyPage.h"

namespace ostrane::console {

CPropertyPage::CPropertyPage(CMailSheet& sheet, const QString& caption) : sheet_(sheet), caption_(caption) {}

void CPropertyPage::EnsureCreated() {
  if (created_) return;
  created_ = true;
  OnInitDialog();
}

void CPropertyPage::Activate() {
  EnsureCreated();
  OnSetActive();
}

}  // namespace ostrane::console
