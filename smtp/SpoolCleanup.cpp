/*
 * Deletes spool files left by an earlier run: RemoveLeftoverSpools gathers the non-empty domain
 * and queue directories into a set, so a directory named twice is scanned once, and RemoveSpoolsIn
 * deletes each regular file there that IsSpoolName accepts, summing the counts.
 */
#include "smtp/SpoolCleanup.h"

#include "mailstore/MailboxFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace ostrane {
namespace {

namespace fs = std::filesystem;

bool IsSpoolName(const std::string& name) {
  constexpr std::string_view kSuffix = ".xob";
  // The name must be longer than the suffix, so ".xob" alone is refused, while "12.xob" goes on to
  // the digit check.
  if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return false;
  }
  return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(kSuffix.size()),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::size_t RemoveSpoolsIn(const std::string& dir) {
  std::size_t removed = 0;
  std::error_code ec;
  // A directory that cannot be opened, or a failed step, quietly ends its scan; files already
  // removed still count.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!IsSpoolName(it->path().filename().string()) || !it->is_regular_file(typeError)) continue;
    std::error_code removeError;
    if (fs::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

}  // namespace

std::size_t RemoveLeftoverSpools(const std::vector<std::string>& domainDirs, const std::string& queueDir) {
  std::set<std::string> dirs;
  for (const std::string& dir : domainDirs) {
    if (!dir.empty()) dirs.insert(DirectoryPath(dir));
  }
  if (!queueDir.empty()) dirs.insert(DirectoryPath(queueDir));
  std::size_t removed = 0;
  for (const std::string& dir : dirs) removed += RemoveSpoolsIn(dir);
  return removed;
}

}  // namespace ostrane
