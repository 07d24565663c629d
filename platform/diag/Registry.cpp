/*
 * Stores registry-style keys in the section text files: a key is a section and a value is a line.
 * Readers load the whole file on each call and look only at the first section that matches. Every
 * writer goes through Modify, which takes the lock, reloads, applies its change and replaces the
 * file. Values carry their type in the stored text: DWORDs as the prefix plus hex digits, strings
 * quoted with escapes.
 */
#include "platform/diag/Registry.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/diag/IniFile.h"

namespace ostrane {
namespace {

constexpr char kDwordPrefix[] = "dword:";
constexpr char kDefaultValueName[] = "@";

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::optional<std::uint32_t> ParseDword(const std::string& data) {
  const std::string prefix = kDwordPrefix;
  // With the six-letter prefix, the data must be 7 to 14 characters long, so 1 to 8 hex digits,
  // which keeps the number within 32 bits. The prefix matches in any case, so "DWORD:1F" is
  // accepted.
  if (data.size() <= prefix.size() || data.size() > prefix.size() + 8 ||
      !ini::SameName(data.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  const char* first = data.data() + prefix.size();
  const char* last = data.data() + data.size();
  auto [end, error] = std::from_chars(first, last, number, 16);
  // from_chars stops at a "0x" or a blank, and the end check then rejects the value.
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

std::string FormatDword(std::uint32_t number) {
  // Room for the prefix, eight digits and the NUL; for example, 1 gives "dword:00000001".
  char text[sizeof(kDwordPrefix) + 8];
  std::snprintf(text, sizeof text, "%s%08x", kDwordPrefix, static_cast<unsigned>(number));
  return text;
}

// The name a value is stored under: the default value ("") as "@".
std::string StoredValueName(const std::string& value) { return value.empty() ? kDefaultValueName : value; }

// True when `name` lies somewhere below `key` ("A\\B\\C" is below "A\\B").
bool IsBelow(const std::string& name, const std::string& key) {
  // Example: "A\\B\\C" is below "A\\B" because index 3 holds a backslash; "A\\BC" is not, and
  // neither is "A\\B\\", which has nothing after the separator.
  return name.size() > key.size() + 1 && name[key.size()] == '\\' && ini::SameName(name.substr(0, key.size()), key);
}

std::optional<std::string> FindData(const ini::Sections& keys, const std::string& key, const std::string& value) {
  const ini::Section* k = ini::FindSection(keys, key);
  const ini::Value* v = k ? ini::FindValue(*k, value) : nullptr;
  if (!v) return std::nullopt;
  return v->data;
}

// "text" with backslash and quote escaped.
std::string FormatString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

std::optional<std::string> ParseString(const std::string& data) {
  if (data.size() < 2 || data.front() != '"' || data.back() != '"') return std::nullopt;
  std::string text;
  // Each backslash is dropped and the character after it is kept as is. A backslash right before
  // the closing quote has nothing to escape and stays.
  for (std::size_t i = 1; i + 1 < data.size(); ++i) {
    if (data[i] == '\\' && i + 2 < data.size()) ++i;
    text += data[i];
  }
  return text;
}

// Reads the file of `root`, applies `change` and writes it back aside and
// renamed. Writers take turns so that no change is lost between read and rename.
bool Modify(RegRoot root, const std::function<void(ini::Sections&)>& change) {
  const auto file = RegistryFile(root);
  std::error_code ec;
  // An error here is not checked: if the directory is missing, the lock file fails to open and
  // Modify returns false.
  std::filesystem::create_directories(file.parent_path(), ec);
  ini::WriterLock lock(file);
  if (!lock.Held()) return false;
  ini::Sections keys = ini::Load(file);
  change(keys);
  return ini::ReplaceFile(file, ini::Format(keys));
}

}  // namespace

std::filesystem::path RegistryFile() { return ConfigDir() / "registry"; }

std::optional<std::uint32_t> RegQueryDword(const std::string& key, const std::string& value) {
  auto data = FindData(ini::Load(RegistryFile()), key, value);
  if (!data) return std::nullopt;
  return ParseDword(*data);
}

bool RegSetDword(const std::string& key, const std::string& value, std::uint32_t data) {
  if (!ini::ValidSectionName(key) || !ini::ValidValueName(value)) return false;
  return Modify(RegRoot::LocalMachine,
                [&](ini::Sections& keys) { ini::SetValue(ini::SectionNamed(keys, key), value, FormatDword(data)); });
}

std::filesystem::path RegistryFile(RegRoot root) {
  return root == RegRoot::ClassesRoot ? ConfigDir() / "classes" : RegistryFile();
}

std::optional<std::string> RegQueryString(RegRoot root, const std::string& key, const std::string& value) {
  auto data = FindData(ini::Load(RegistryFile(root)), key, StoredValueName(value));
  if (!data) return std::nullopt;
  return ParseString(*data);
}

bool RegSetString(RegRoot root, const std::string& key, const std::string& value, const std::string& text) {
  // "@" itself is refused as a value name because the default value is stored under it.
  if (!ini::ValidSectionName(key) || (!value.empty() && !ini::ValidValueName(value)) || value == kDefaultValueName ||
      HasLineBreak(text)) {
    return false;
  }
  return Modify(root, [&](ini::Sections& keys) {
    ini::SetValue(ini::SectionNamed(keys, key), StoredValueName(value), FormatString(text));
  });
}

bool RegCreateKey(RegRoot root, const std::string& key) {
  if (!ini::ValidSectionName(key)) return false;
  return Modify(root, [&](ini::Sections& keys) { ini::SectionNamed(keys, key); });
}

bool RegDeleteValue(RegRoot root, const std::string& key, const std::string& value) {
  const std::string stored = StoredValueName(value);
  return Modify(root, [&](ini::Sections& keys) {
    // Every section with this name is cleaned, not only the first one that readers see, so a later
    // duplicate cannot bring the value back. The file is rewritten even when nothing matched.
    for (auto& k : keys) {
      if (!ini::SameName(k.name, key)) continue;
      std::erase_if(k.values, [&](const auto& v) { return ini::SameName(v.name, stored); });
    }
  });
}

bool RegDeleteTree(RegRoot root, const std::string& key) {
  return Modify(root, [&](ini::Sections& keys) {
    // Every matching section is removed, duplicates included, along with every section below it,
    // whatever its case.
    std::erase_if(keys, [&](const auto& k) { return ini::SameName(k.name, key) || IsBelow(k.name, key); });
  });
}

std::vector<std::string> RegEnumSubkeys(RegRoot root, const std::string& key) {
  std::vector<std::string> names;
  for (const auto& k : ini::Load(RegistryFile(root))) {
    if (!IsBelow(k.name, key)) continue;
    // The first part below `key`; a deeper key names its parent even when the parent has no section.
    std::string rest = k.name.substr(key.size() + 1);
    // Example: under "A", the sections "A\\B\\C" and a later "a\\b" give "B" and "b". The second
    // matches case-insensitively, so only the first spelling, "B", is listed.
    std::string child = rest.substr(0, rest.find('\\'));
    if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return ini::SameName(n, child); })) {
      names.push_back(child);
    }
  }
  return names;
}

}  // namespace ostrane
