#include "platform/diag/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/base/Paths.h"

namespace ostrane {
namespace {

constexpr char kDwordPrefix[] = "dword:";

struct RegistryValue {
  std::string name;
  std::string data;   // as stored, e.g. "dword:00000001"
};

struct RegistryKey {
  std::string name;
  std::vector<RegistryValue> values;
};

using RegistryKeys = std::vector<RegistryKey>;

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool ValidKeyName(const std::string& key) {
  return !key.empty() && !HasLineBreak(key) && key.find_first_of("[]") == std::string::npos;
}

bool ValidValueName(const std::string& value) {
  return !value.empty() && !HasLineBreak(value) && value.find('=') == std::string::npos &&
         value.front() != '[';
}

RegistryKeys Parse(std::istream& in) {
  RegistryKeys keys;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      keys.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    auto equals = line.find('=');
    if (keys.empty() || equals == std::string::npos || equals == 0) continue;   // not ours: dropped
    keys.back().values.push_back({line.substr(0, equals), line.substr(equals + 1)});
  }
  return keys;
}

RegistryKeys Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return Parse(in);
}

std::string Format(const RegistryKeys& keys) {
  std::ostringstream out;
  for (const auto& key : keys) {
    out << '[' << key.name << "]\n";
    for (const auto& value : key.values) out << value.name << '=' << value.data << '\n';
    out << '\n';
  }
  return out.str();
}

std::optional<std::uint32_t> ParseDword(const std::string& data) {
  const std::string prefix = kDwordPrefix;
  if (data.size() <= prefix.size() || data.size() > prefix.size() + 8 ||
      !SameName(data.substr(0, prefix.size()), prefix)) {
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

constexpr char kDefaultValueName[] = "@";

// The name a value is stored under: the default value ("") as "@".
std::string StoredValueName(const std::string& value) { return value.empty() ? kDefaultValueName : value; }

// True when `name` lies somewhere below `key` ("A\\B\\C" is below "A\\B").
bool IsBelow(const std::string& name, const std::string& key) {
  return name.size() > key.size() + 1 && name[key.size()] == '\\' && SameName(name.substr(0, key.size()), key);
}

std::optional<std::string> FindData(const RegistryKeys& keys, const std::string& key, const std::string& value) {
  for (const auto& k : keys) {
    if (!SameName(k.name, key)) continue;
    for (const auto& v : k.values) {
      if (SameName(v.name, value)) return v.data;
    }
  }
  return std::nullopt;
}

void SetData(RegistryKeys& keys, const std::string& key, const std::string& value, std::string data) {
  auto k = std::find_if(keys.begin(), keys.end(), [&](const auto& x) { return SameName(x.name, key); });
  RegistryKey& target = k != keys.end() ? *k : keys.emplace_back(RegistryKey{key, {}});
  auto v = std::find_if(target.values.begin(), target.values.end(),
                        [&](const auto& x) { return SameName(x.name, value); });
  RegistryValue& entry = v != target.values.end() ? *v : target.values.emplace_back(RegistryValue{value, {}});
  entry.data = std::move(data);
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
  for (std::size_t i = 1; i + 1 < data.size(); ++i) {
    if (data[i] == '\\' && i + 2 < data.size()) ++i;
    text += data[i];
  }
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the whole file aside and renames it over the old one.
bool Replace(const std::filesystem::path& file, const std::string& text) {
  auto aside = file;
  aside += ".new." + std::to_string(::getpid());
  int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(aside.c_str(), file.c_str()) != 0) {
    ::unlink(aside.c_str());
    return false;
  }
  return true;
}

// Reads the file of `root`, applies `change` and writes it back aside and
// renamed. Writers take turns so that no change is lost between read and rename.
bool Modify(RegRoot root, const std::function<void(RegistryKeys&)>& change) {
  const auto file = RegistryFile(root);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);

  auto lockPath = file;
  lockPath += ".lock";
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) return false;
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  RegistryKeys keys = Load(file);
  change(keys);
  bool ok = Replace(file, Format(keys));
  ::close(lock);
  return ok;
}

}  // namespace

std::filesystem::path RegistryFile() { return ConfigDir() / "registry"; }

std::optional<std::uint32_t> RegQueryDword(const std::string& key, const std::string& value) {
  auto data = FindData(Load(RegistryFile()), key, value);
  if (!data) return std::nullopt;
  return ParseDword(*data);
}

bool RegSetDword(const std::string& key, const std::string& value, std::uint32_t data) {
  if (!ValidKeyName(key) || !ValidValueName(value)) return false;
  return Modify(RegRoot::LocalMachine, [&](RegistryKeys& keys) { SetData(keys, key, value, FormatDword(data)); });
}

std::filesystem::path RegistryFile(RegRoot root) {
  return root == RegRoot::ClassesRoot ? ConfigDir() / "classes" : RegistryFile();
}

std::optional<std::string> RegQueryString(RegRoot root, const std::string& key, const std::string& value) {
  auto data = FindData(Load(RegistryFile(root)), key, StoredValueName(value));
  if (!data) return std::nullopt;
  return ParseString(*data);
}

bool RegSetString(RegRoot root, const std::string& key, const std::string& value, const std::string& text) {
  if (!ValidKeyName(key) || (!value.empty() && !ValidValueName(value)) || value == kDefaultValueName ||
      HasLineBreak(text)) {
    return false;
  }
  return Modify(root, [&](RegistryKeys& keys) { SetData(keys, key, StoredValueName(value), FormatString(text)); });
}

bool RegCreateKey(RegRoot root, const std::string& key) {
  if (!ValidKeyName(key)) return false;
  return Modify(root, [&](RegistryKeys& keys) {
    if (std::none_of(keys.begin(), keys.end(), [&](const auto& k) { return SameName(k.name, key); })) {
      keys.push_back({key, {}});
    }
  });
}

bool RegDeleteValue(RegRoot root, const std::string& key, const std::string& value) {
  const std::string stored = StoredValueName(value);
  return Modify(root, [&](RegistryKeys& keys) {
    for (auto& k : keys) {
      if (!SameName(k.name, key)) continue;
      std::erase_if(k.values, [&](const auto& v) { return SameName(v.name, stored); });
    }
  });
}

bool RegDeleteTree(RegRoot root, const std::string& key) {
  return Modify(root, [&](RegistryKeys& keys) {
    std::erase_if(keys, [&](const auto& k) { return SameName(k.name, key) || IsBelow(k.name, key); });
  });
}

std::vector<std::string> RegEnumSubkeys(RegRoot root, const std::string& key) {
  std::vector<std::string> names;
  for (const auto& k : Load(RegistryFile(root))) {
    if (!IsBelow(k.name, key)) continue;
    // The first part below `key`; a deeper key names its parent even when the parent has no section.
    std::string rest = k.name.substr(key.size() + 1);
    std::string child = rest.substr(0, rest.find('\\'));
    if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return SameName(n, child); })) {
      names.push_back(child);
    }
  }
  return names;
}

}  // namespace ostrane
