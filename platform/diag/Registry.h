#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// The two roots: the machine-wide keys above, and the class keys (classes,
// type libraries, component categories) in ConfigDir()/"classes", same format.
// String values are stored as name="text" (backslash and quote escaped); a
// key's default value, named "" here, is stored as @="text".
enum class RegRoot { LocalMachine, ClassesRoot };

std::filesystem::path RegistryFile(RegRoot root);

// The string `value` ("" for the default value) of `key`; nullopt when missing or not a string.
std::optional<std::string> RegQueryString(RegRoot root, const std::string& key, const std::string& value);

// Sets (creating the key as needed) a string value; false for a name that cannot
// be stored, text holding a line break, or a file that cannot be written.
bool RegSetString(RegRoot root, const std::string& key, const std::string& value, const std::string& text);

// Creates `key` (without values) unless it is there.
bool RegCreateKey(RegRoot root, const std::string& key);

// Removes one value of `key`; true when it is gone afterwards (also when it never was).
bool RegDeleteValue(RegRoot root, const std::string& key, const std::string& value);

// Removes `key` with every key below it; true when they are gone afterwards.
bool RegDeleteTree(RegRoot root, const std::string& key);

// The names of the keys directly below `key`, in file order.
std::vector<std::string> RegEnumSubkeys(RegRoot root, const std::string& key);

}  // namespace ostrane
