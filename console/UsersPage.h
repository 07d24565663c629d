#pragma once

// The "Users" page of the console's main sheet.

#include "console/PropertyPage.h"

namespace ostrane::console {

class Users : public CPropertyPage {
  Q_OBJECT

 public:
  explicit Users(CMailSheet& sheet);

  // Rebuilds the tree of domains and their accounts.
  void RebuildTree();
};

}  // namespace ostrane::console
