#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ostrane {

// The suite's key under HKEY_LOCAL_MACHINE.
constexpr const char* kSuiteKey = "Software\\Varnholt Zidodezozidivi\\Ostrane";

// The machine-wide keys live in one text file, ConfigDir()/"registry":
//   [Software\Varnholt Zidodezozidivi\Ostrane]
//   Service=dword:00000001
// Key and value names match ASCII case-insensitively. Writers rewrite the file
// aside and rename it over the old one, so readers see the old or the new file.
std::filesystem::path RegistryFile();

// The DWORD `value` of `key`; nullopt when the key, the value or the file is
// missing or the value is not a DWORD.
std::optional<std::uint32_t> RegQueryDword(const std::string& key, const std::string& value);

// Sets (creating as needed) the DWORD `value` of `key`. False when a name cannot
// be stored (empty, or holding a line break, '[' / ']' in a key, '=' in a value
// name) or the file cannot be written.
bool RegSetDword(const std::string& key, const std::string& value, std::uint32_t data);

}  // namespace ostrane
