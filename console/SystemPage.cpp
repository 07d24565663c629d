#include "console/SystemPage.h"

namespace ostrane::console {

System::System(CMailSheet& sheet) : CPropertyPage(sheet, "System") {}

void System::FillDomainList() {}

}  // namespace ostrane::console
