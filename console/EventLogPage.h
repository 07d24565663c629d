#pragma once

// The "Event Log" page of the console's main sheet.

#include "console/PropertyPage.h"

namespace ostrane::console {

class EventLog : public CPropertyPage {
  Q_OBJECT

 public:
  explicit EventLog(CMailSheet& sheet);

};

}  // namespace ostrane::console
