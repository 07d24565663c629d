#pragma once

// The "System" page of the console's main sheet.

#include "console/PropertyPage.h"

namespace ostrane::console {

class System : public CPropertyPage {
  Q_OBJECT

 public:
  explicit System(CMailSheet& sheet);

  // Refills the domain list from [Domain] (also run when another program reports
  // that the domains changed).
  void FillDomainList();
};

}  // namespace ostrane::console
