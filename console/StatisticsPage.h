#pragma once

// The "Statistics" page of the console's main sheet.

#include "console/PropertyPage.h"

namespace ostrane::console {

class Statistics : public CPropertyPage {
  Q_OBJECT

 public:
  explicit Statistics(CMailSheet& sheet);

};

}  // namespace ostrane::console
