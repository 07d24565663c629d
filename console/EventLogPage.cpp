#include "console/EventLogPage.h"

namespace ostrane::console {

EventLog::EventLog(CMailSheet& sheet) : CPropertyPage(sheet, "Event Log") {}

}  // namespace ostrane::console
