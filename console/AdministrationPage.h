#pragma once

// The "Administration" page of the console's main sheet.

#include "console/PropertyPage.h"

namespace ostrane::console {

class Administration : public CPropertyPage {
  Q_OBJECT

 public:
  explicit Administration(CMailSheet& sheet);

};

}  // namespace ostrane::console
