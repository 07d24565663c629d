#pragma once

// The "System" page of the console's main sheet.

#include "console/PropertyPage.h"

namespace ostrane::console {

class ServerControl;

class System : public CPropertyPage {
  Q_OBJECT

 public:
  explicit System(CMailSheet& sheet);

  // Refills the domain list from [Domain] (also run when another program reports
  // that the domains changed).
  void FillDomainList();

  // The three server rows with their Start/Stop buttons and start-up boxes.
  ServerControl& Servers() const { return *servers_; }

 private:
  ServerControl* servers_;
};

}  // namespace ostrane::console
