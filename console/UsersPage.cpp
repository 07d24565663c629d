#include "console/UsersPage.h"

namespace ostrane::console {

Users::Users(CMailSheet& sheet) : CPropertyPage(sheet, "Users") {}

void Users::RebuildTree() {}

}  // namespace ostrane::console
