#include "platform/diag/Registry.h"

#include <charconv>
#include <cstdio>

#include "platform/base/Paths.h"
#include "platform/diag/IniFile.h"

namespace ostrane {
namespace {

constexpr char kDwordPrefix[] = "dword:";

std::optional<std::uint32_t> ParseDword(const std::string& data) {
  const std::string prefix = kDwordPrefix;
  if (data.size() <= prefix.size() || data.size() > prefix.size() + 8 ||
      !ini::SameName(data.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  const char* first = data.data() + prefix.size();
  const char* last = data.data() + data.size();
  auto [end, error] = std::from_chars(first, last, number, 16);
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

std::string FormatDword(std::uint32_t number) {
  char text[sizeof(kDwordPrefix) + 8];
  std::snprintf(text, sizeof text, "%s%08x", kDwordPrefix, static_cast<unsigned>(number));
  return text;
}

}  // namespace

std::filesystem::path RegistryFile() { return ConfigDir() / "registry"; }

std::optional<std::uint32_t> RegQueryDword(const std::string& key, const std::string& value) {
  const ini::Sections keys = ini::Load(RegistryFile());
  const ini::Section* k = ini::FindSection(keys, key);
  const ini::Value* v = k ? ini::FindValue(*k, value) : nullptr;
  if (!v) return std::nullopt;
  return ParseDword(v->data);
}

bool RegSetDword(const std::string& key, const std::string& value, std::uint32_t data) {
  if (!ini::ValidSectionName(key) || !ini::ValidValueName(value)) return false;
  const auto file = RegistryFile();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);

  // Writers take turns so that no change is lost between read and rename.
  ini::WriterLock lock(file);
  if (!lock.Held()) return false;
  ini::Sections keys = ini::Load(file);
  ini::SetValue(ini::SectionNamed(keys, key), value, FormatDword(data));
  return ini::ReplaceFile(file, ini::Format(keys));
}

}  // namespace ostrane
