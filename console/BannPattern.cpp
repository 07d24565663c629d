/*
 * Parses and formats the ban patterns. ParseBannPattern splits the text at the dots and gives each
 * field to ParseOctetField. That function accepts "*", a single number or a lo-hi pair, and reads
 * each number with ParseOctetNumber. The format functions turn the ranges back into text, showing
 * 0..255 as "*".
 */
#include "console/BannPattern.h"

#include <cstddef>

namespace ostrane::console {
namespace {

constexpr int kOctetMax = 255;

// A number of at least one digit, 0..255; nothing otherwise.
std::optional<int> ParseOctetNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // For example "256" is refused at its third digit, while "0007" is read as 7.
    if (value > kOctetMax) return std::nullopt;  // before it can grow any further
  }
  return value;
}

std::optional<OctetRange> ParseOctetField(std::string_view field) {
  // Only a bare "*" matches; " *" or "**" goes on to the number parse and is refused there.
  if (field == "*") return OctetRange{0, kOctetMax};
  const std::size_t dash = field.find('-');
  if (dash == std::string_view::npos) {
    auto value = ParseOctetNumber(field);
    if (!value) return std::nullopt;
    return OctetRange{*value, *value};
  }
  auto lo = ParseOctetNumber(field.substr(0, dash));
  auto hi = ParseOctetNumber(field.substr(dash + 1));  // a second dash is no digit: refused
  // "5-5" is refused even though "5" is accepted, and "-5" is refused because its low part is
  // empty.
  if (!lo || !hi || *lo >= *hi) return std::nullopt;
  return OctetRange{*lo, *hi};
}

}  // namespace

std::optional<AddressRange> ParseBannPattern(std::string_view pattern) {
  AddressRange range;
  std::size_t start = 0;
  for (std::size_t octet = 0; octet < range.size(); ++octet) {
    const std::size_t dot = pattern.find('.', start);
    const bool last = octet + 1 == range.size();
    // For example, "1.2.3" finds no dot for the third field and is refused, and "1.2.3.4.5" finds
    // a dot in the last field and is refused.
    if (last != (dot == std::string_view::npos)) return std::nullopt;  // exactly three dots
    auto field = ParseOctetField(pattern.substr(start, last ? std::string_view::npos : dot - start));
    if (!field) return std::nullopt;
    range[octet] = *field;
    start = dot + 1;
  }
  return range;
}

std::string FormatOctetRange(const OctetRange& octet) {
  // An explicit "0-255" therefore comes back as "*".
  if (octet.lo == 0 && octet.hi == kOctetMax) return "*";
  if (octet.lo == octet.hi) return std::to_string(octet.lo);
  return std::to_string(octet.lo) + "-" + std::to_string(octet.hi);
}

std::string FormatAddressRange(const AddressRange& range) {
  std::string text;
  for (const OctetRange& octet : range) {
    if (!text.empty()) text += '.';
    text += FormatOctetRange(octet);
  }
  return text;
}

std::string FormatBannRule(const BannRule& rule) {
  return std::string(rule.allow ? "Allow\t" : "Block\t") + FormatAddressRange(rule.range);
}

}  // namespace ostrane::console
