#include "console/AdministrationPage.h"

namespace ostrane::console {

Administration::Administration(CMailSheet& sheet) : CPropertyPage(sheet, "Administration") {}

}  // namespace ostrane::console
