#pragma once

// The directories the installation makes: the queue and the first domain's
// mailbox directory, typed as absolute paths.

#include "tools/common/AbsolutePath.h"

#include <optional>
#include <string>
#include <string_view>

namespace ostrane::tools {

// The path without one trailing '/' or '\' ("/var/q//" keeps one '/'); a path
// that is a separator alone stays as it is: "/" is the root, not "".
std::string DropTrailingSeparator(std::string path);

bool DirectoryExists(const std::string& path);

// Where making a path stopped: the partial path whose creation failed and errno.
struct PathFailure {
  std::string partial;
  int error = 0;
};

// Makes every missing level of an absolute path, from the root down; levels
// that exist are passed over. A level that exists but is no directory fails at
// the level below it (ENOTDIR), or, when it is the whole path, with the path
// itself and ENOTDIR; a relative path fails with ENOENT. Returns the failure, or nothing on success.
std::optional<PathFailure> MakePath(const std::string& path);

// The number of accounts as typed: leading blanks, an optional sign, then the
// leading digits ("25 accounts" is 25); text without leading digits is 0.
long AccountLimit(const std::string& text);

}  // namespace ostrane::tools
