#pragma once

// The address patterns of a domain's site bans, as the administrator types them
// and as a rule line shows them: four fields joined by ".", each field "*" (any
// value), a number 0..255 (leading zeros allowed), or "lo-hi" with lo < hi, both
// 0..255. Plain functions, so the check is tested without any window.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ostrane::console {

struct OctetRange {
  int lo = 0;
  int hi = 255;
  bool operator==(const OctetRange&) const = default;
};

// The four octet ranges of one rule, first octet first.
using AddressRange = std::array<OctetRange, 4>;

struct BannRule {
  bool allow = false;
  AddressRange range;
  bool operator==(const BannRule&) const = default;
};

// The ranges of a typed pattern, or nothing when it is refused. A number is
// refused as soon as it passes 255, so long digit runs never overflow.
std::optional<AddressRange> ParseBannPattern(std::string_view pattern);
inline bool IsValidBannPattern(std::string_view pattern) { return ParseBannPattern(pattern).has_value(); }

// "*" for 0..255, "7" for 7..7, "0-15" otherwise.
std::string FormatOctetRange(const OctetRange& octet);
// "10.0.0-15.*"
std::string FormatAddressRange(const AddressRange& range);
// The list line of a rule: "Allow" or "Block", a TAB, then the address range.
std::string FormatBannRule(const BannRule& rule);

}  // namespace ostrane::console
