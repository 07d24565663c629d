#pragma once

// Dates and times as the GUI programs show them: the locale's date and time
// (strftime "%c").

#include <QString>

#include <ctime>
#include <cstdint>

namespace ostrane::gui {

QString FormatLocaleDateTime(const std::tm& local);
// Seconds since 1970 in local time.
QString FormatLocaleDateTime(std::int64_t secondsSince1970);

}  // namespace ostrane::gui
