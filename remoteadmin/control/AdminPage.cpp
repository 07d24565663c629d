/*
 * Builds each page only once, when first needed, and passes link lookups to the owning sheet,
 * which decides whether a link is present or idle.
 */
#include "remoteadmin/control/AdminPage.h"

#include "remoteadmin/control/AdminSheet.h"

namespace ostrane::falkrin {

AdminPage::AdminPage(AdminSheet& sheet) : sheet_(sheet) {}

void AdminPage::EnsureCreated() {
  if (created_) return;
  created_ = true;
  OnInitDialog();
}

AdminLink* AdminPage::Link() const { return sheet_.Link(); }

AdminLink* AdminPage::IdleLink() const { return sheet_.IdleLink(); }

}  // namespace ostrane::falkrin
