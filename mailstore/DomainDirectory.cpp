#include "mailstore/DomainDirectory.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrane {

std::optional<std::string> NormalDomainDirectory(std::string_view dir) {
  if (dir.empty() || dir.front() != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < dir.size()) {
    std::size_t slash = dir.find('/', at);
    if (slash == std::string_view::npos) slash = dir.size();
    const std::string_view part = dir.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  if (parts.empty()) return std::string("/");
  std::string normal;
  for (std::string_view part : parts) {
    normal += '/';
    normal += part;
  }
  return normal;
}

bool IsSameDirectory(std::string_view a, std::string_view b) {
  const auto normalA = NormalDomainDirectory(a);
  const auto normalB = NormalDomainDirectory(b);
  if (normalA && normalB && *normalA == *normalB) return true;
  struct stat first {};
  struct stat second {};
  if (::stat(std::string(a).c_str(), &first) != 0 || ::stat(std::string(b).c_str(), &second) != 0) return false;
  return S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

DomainDirectoryResult MakeDomainDirectory(const std::string& dir) {
  if (dir.empty()) return {false, false, ENOENT};
  if (::mkdir(dir.c_str(), 0750) == 0) return {true, true, 0};
  const int error = errno;
  if (error != EEXIST) return {false, false, error};
  struct stat existing {};
  if (::stat(dir.c_str(), &existing) != 0) return {false, false, errno};
  if (!S_ISDIR(existing.st_mode)) return {false, false, ENOTDIR};
  return {true, false, 0};
}

void RemoveCreatedDomainDirectory(const std::string& dir, const DomainDirectoryResult& made) {
  if (made.created) ::rmdir(dir.c_str());
}

std::optional<std::filesystem::path> FileInsideDirectory(const std::string& path, const std::string& domainDir) {
  namespace fs = std::filesystem;
  if (path.empty() || domainDir.empty()) return std::nullopt;
  std::error_code error;
  const fs::path directory = fs::canonical(domainDir, error);
  if (error) return std::nullopt;
  fs::path file = fs::path(path).is_absolute() ? fs::path(path) : directory / path;
  file = fs::canonical(file, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  auto [end, ignored] = std::mismatch(directory.begin(), directory.end(), file.begin(), file.end());
  if (end != directory.end()) return std::nullopt;
  return file;
}

}  // namespace ostrane
