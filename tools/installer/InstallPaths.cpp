/*
 * Path helpers for the installation: trimming one trailing separator, a directory test that never
 * throws, making an absolute path level by level with mkdir, and reading the typed account count
 * with strtol.
 */
#include "tools/installer/InstallPaths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace ostrane::tools {

std::string DropTrailingSeparator(std::string path) {
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

bool DirectoryExists(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::is_directory(path, ignored);
}

std::optional<PathFailure> MakePath(const std::string& path) {
  if (!IsAbsolutePath(path)) return PathFailure{path, ENOENT};
  std::string partial;
  std::size_t at = 0;
  // Splits at each '/', skipping empty parts from the leading slash or "//", so "/a//b" makes "/a"
  // and then "/a/b".
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) {
      partial += '/';
      partial.append(path, at, end - at);
      if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return PathFailure{partial, errno};
    }
    at = end + 1;
  }
  // Catches a last level that exists but is not a directory, which mkdir passed over as EEXIST.
  if (!DirectoryExists(path)) return PathFailure{path, ENOTDIR};
  return std::nullopt;
}

long AccountLimit(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

}  // namespace ostrane::tools
