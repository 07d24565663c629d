#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrane {

// The next query id: a process-wide counter starting at 0 and raised by 1
// before each query; its low 8 bits are the id, whose high byte is 0.
std::uint16_t NextDnsQueryId();

// One query message as sent over TCP, the 2-byte big-endian length prefix
// included: the id, recursion desired, one question for `name` of `type`,
// class IN. Each dot-separated part of the name becomes one label; a single
// trailing dot is allowed. Returns nothing when the name cannot be written as
// labels: empty, an empty label, a label over 63 bytes or over 255 bytes in all.
std::optional<std::vector<std::uint8_t>> BuildDnsQuery(std::uint16_t id, const std::string& name,
                                                       std::uint16_t type);

}  // namespace ostrane
