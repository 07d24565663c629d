#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrane {

// Reads the contents of the section called `name` from a 64-bit
// little-endian ELF file. Every offset, size, count and name index taken from
// the file is checked against the file before use; a file that is not such an
// ELF file, is damaged or truncated, lacks the section, or whose section is
// larger than `maxSize` gives nullopt.
std::optional<std::vector<unsigned char>> ReadElfSection(const std::filesystem::path& file,
                                                         std::string_view name,
                                                         std::size_t maxSize);

}  // namespace ostrane
