#include "platform/diag/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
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

}  // namespace

std::filesystem::path RegistryFile() { return ConfigDir() / "registry"; }

std::optional<std::uint32_t> RegQueryDword(const std::string& key, const std::string& value) {
  for (const auto& k : Load(RegistryFile())) {
    if (!SameName(k.name, key)) continue;
    for (const auto& v : k.values) {
      if (SameName(v.name, value)) return ParseDword(v.data);
    }
  }
  return std::nullopt;
}

bool RegSetDword(const std::string& key, const std::string& value, std::uint32_t data) {
  if (!ValidKeyName(key) || !ValidValueName(value)) return false;
  const auto file = RegistryFile();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);

  // Writers take turns so that no change is lost between read and rename.
  auto lockPath = file;
  lockPath += ".lock";
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) return false;
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }

  RegistryKeys keys = Load(file);
  auto k = std::find_if(keys.begin(), keys.end(), [&](const auto& x) { return SameName(x.name, key); });
  RegistryKey& target = k != keys.end() ? *k : keys.emplace_back(RegistryKey{key, {}});
  auto v = std::find_if(target.values.begin(), target.values.end(),
                        [&](const auto& x) { return SameName(x.name, value); });
  RegistryValue& entry = v != target.values.end() ? *v : target.values.emplace_back(RegistryValue{value, {}});
  entry.data = FormatDword(data);

  bool ok = Replace(file, Format(keys));
  ::close(lock);
  return ok;
}

}  // namespace ostrane
