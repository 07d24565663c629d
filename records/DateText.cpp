/*
 * Converts between time_t and the stored date text in local time. FormatDbDate writes through
 * localtime_r and strftime; ParseDbDate reads with sscanf, checks the field ranges and converts
 * back with mktime.
 */
#include "records/DateText.h"

#include <cstdio>

namespace ostrane {

std::string FormatDbDate(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

std::optional<std::time_t> ParseDbDate(std::string_view text) {
  std::string copy(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char separator = ' ';
  int consumed = 0;
  // The fields count excludes %n, which records how far the full pattern read so that the tail can
  // be checked.
  int fields = std::sscanf(copy.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day,
                           &separator, &hour, &minute, &second, &consumed);
  if (fields == 7) {
    if (separator != ' ' && separator != 'T') return std::nullopt;
    std::string_view rest = std::string_view(copy).substr(static_cast<std::size_t>(consumed));
    // Only a fractional part may follow the seconds: "YYYY-MM-DD HH:MM:SS.250" passes, and a
    // trailing "Z" is refused.
    if (!rest.empty() && rest.front() != '.') return std::nullopt;
  } else if (fields == 3) {
    consumed = 0;
    // A date alone is accepted only when nothing follows it; this second scan finds where the date
    // ends.
    std::sscanf(copy.c_str(), "%*4d-%*2d-%*2d%n", &consumed);
    if (static_cast<std::size_t>(consumed) != copy.size()) return std::nullopt;
    hour = minute = second = 0;
  } else {
    return std::nullopt;
  }
  // Seconds up to 60 allow a leap second. The day is not checked against the month's length, so
  // mktime carries day 31 of a 30-day month into the next month.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A value of -1 lets mktime decide whether summer time applies.
  local.tm_isdst = -1;
  std::time_t time = std::mktime(&local);
  if (time == static_cast<std::time_t>(-1)) return std::nullopt;
  return time;
}

}  // namespace ostrane
