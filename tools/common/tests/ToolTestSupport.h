#pragma once

// What the tools' tests share: durations short enough for tests, and rows read
// by the test's own SQL.

#include "platform/gui/Durations.h"

#include <string>
#include <vector>

namespace ostrane::tools::testsupport {

gui::Durations ShortDurations();

// Every row of `sql` on the data source "Ostrane", its first `columns` values
// joined by '|' (NULL as "NULL").
std::vector<std::string> QueryRows(const std::string& sql, int columns);

}  // namespace ostrane::tools::testsupport
