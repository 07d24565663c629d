#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ostrane {

// Dates are stored as text "YYYY-MM-DD HH:MM:SS" in local time, one format for
// every row so that text order is time order.
std::string FormatDbDate(std::time_t time);

// Reads "YYYY-MM-DD HH:MM:SS" (fractional seconds and a 'T' separator tolerated)
// or "YYYY-MM-DD" as local time; nullopt for anything else.
std::optional<std::time_t> ParseDbDate(std::string_view text);

}  // namespace ostrane
