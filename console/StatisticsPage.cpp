#include "console/StatisticsPage.h"

namespace ostrane::console {

Statistics::Statistics(CMailSheet& sheet) : CPropertyPage(sheet, "Statistics") {}

}  // namespace ostrane::console
