/*
 * Puts domain directory paths into one textual form and compares them for sameness or containment,
 * turning to the disk only when the text is not enough: links of the existing part are resolved
 * with weakly_canonical, and directories are matched by the device and inode numbers from stat.
 * Containment goes from cheapest to dearest: plain text, then resolved text, then a walk up from
 * `inner` comparing each existing ancestor with `outer` on disk. It also makes and undoes a domain
 * directory, and checks that a file canonicalizes to a place inside the canonical domain
 * directory.
 */
#include "mailstore/DomainDirectory.h"

#include "mailstore/MailboxFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrane {
namespace {

// `outer` is `inner` or one of its ancestors; both in normal form.
bool StartsWithDirectory(std::string_view inner, std::string_view outer) {
  // Every normal path lies below "/"; the separator test below would otherwise look at the
  // character after "/", e.g. 'm' in "/mail", and fail.
  if (outer == "/") return true;
  // The character after the prefix must be '/', so "/srv/a" holds "/srv/a" and "/srv/a/b" but not
  // "/srv/ab".
  return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// The normal form with the links of its existing leading part resolved; the
// part that does not exist yet is kept as it is.
std::string Resolved(const std::string& normal) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(normal, error);
  // On error, or when the result is not absolute, the text form is kept, so the comparison falls
  // back to text.
  if (error) return normal;
  return NormalDomainDirectory(resolved.string()).value_or(normal);
}

// Some existing directory on the way from `inner` up to "/" is `outer` on disk.
bool HasAncestorOnDisk(const std::string& inner, const std::string& outer) {
  struct stat target {};
  // Without an existing `outer` directory there is no device and inode to match.
  if (::stat(outer.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
  std::string at = inner;
  for (;;) {
    struct stat status {};
    if (::stat(at.c_str(), &status) == 0 && status.st_dev == target.st_dev && status.st_ino == target.st_ino) {
      return true;
    }
    // "/" is checked before stopping, so a walk always ends.
    if (at == "/") return false;
    const std::size_t slash = at.rfind('/');
    // Steps up one level: "/srv/a" becomes "/srv", and "/srv" becomes "/" (slash at 0).
    at = slash == 0 ? std::string("/") : at.substr(0, slash);
  }
}

}  // namespace

std::optional<std::string> NormalDomainDirectory(std::string_view dir) {
  // Empty and relative paths get no normal form.
  if (dir.empty() || dir.front() != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < dir.size()) {
    std::size_t slash = dir.find('/', at);
    if (slash == std::string_view::npos) slash = dir.size();
    const std::string_view part = dir.substr(at, slash - at);
    if (part == "..") {
      // At the top there is nothing to pop, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  // Every part removed, as in "/a/..", leaves "/".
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
  // Equal text is enough even when neither path exists.
  if (normalA && normalB && *normalA == *normalB) return true;
  struct stat first {};
  struct stat second {};
  // Either path missing means no on-disk match.
  if (::stat(std::string(a).c_str(), &first) != 0 || ::stat(std::string(b).c_str(), &second) != 0) return false;
  return S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsWithinDirectory(std::string_view inner, std::string_view outer) {
  const auto normalInner = NormalDomainDirectory(inner);
  const auto normalOuter = NormalDomainDirectory(outer);
  if (!normalInner || !normalOuter) return false;
  if (StartsWithDirectory(*normalInner, *normalOuter)) return true;
  const std::string resolvedInner = Resolved(*normalInner);
  const std::string resolvedOuter = Resolved(*normalOuter);
  return StartsWithDirectory(resolvedInner, resolvedOuter) || HasAncestorOnDisk(resolvedInner, resolvedOuter);
}

DomainDirectoryResult MakeDomainDirectory(const std::string& dir) {
  if (dir.empty()) return {false, false, ENOENT};
  // The mode is further reduced by the process umask.
  if (::mkdir(dir.c_str(), 0750) == 0) return {true, true, 0};
  const int error = errno;
  // Only EEXIST can still end well: what is there must be checked.
  if (error != EEXIST) return {false, false, error};
  struct stat existing {};
  if (::stat(dir.c_str(), &existing) != 0) return {false, false, errno};
  if (!S_ISDIR(existing.st_mode)) return {false, false, ENOTDIR};
  return {true, false, 0};
}

void RemoveCreatedDomainDirectory(const std::string& dir, const DomainDirectoryResult& made) {
  // rmdir removes nothing from a non-empty directory, and its result is not looked at.
  if (made.created) ::rmdir(dir.c_str());
}

std::optional<std::filesystem::path> FileInsideDirectory(const std::string& path, const std::string& domainDir) {
  namespace fs = std::filesystem;
  if (path.empty() || domainDir.empty()) return std::nullopt;
  std::error_code error;
  const fs::path directory = fs::canonical(domainDir, error);
  // The domain directory must exist for canonical to succeed.
  if (error) return std::nullopt;
  fs::path file = fs::path(path).is_absolute() ? fs::path(path) : directory / path;
  // canonical follows every link and fails for a missing file, so a link pointing outside is
  // judged by its target.
  file = fs::canonical(file, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  // The resolved name is tested, so a link to a mail store file is refused too.
  if (IsMailStoreFileName(file.filename().string())) return std::nullopt;
  auto [end, ignored] = std::mismatch(directory.begin(), directory.end(), file.begin(), file.end());
  // Compared by path components, not characters, so "/srv/a" does not hold "/srv/ab/x".
  if (end != directory.end()) return std::nullopt;
  return file;
}

}  // namespace ostrane
