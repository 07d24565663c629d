#include "platform/ipc/UserRunDir.h"

#include "platform/base/Paths.h"
#include "platform/diag/ServerMessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrane::ipc {
namespace {

namespace fs = std::filesystem;

// Another process may make or move the entry between two looks: a few rounds
// settle it, more would only be a spin a hostile user keeps going.
constexpr int kAttempts = 8;

bool IsOwnPrivateDirectory(const struct stat& entry) {
  return S_ISDIR(entry.st_mode) && entry.st_uid == ::geteuid() && (entry.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::string Describe(const fs::path& path, const struct stat& entry) {
  std::string kind = S_ISDIR(entry.st_mode) ? "directory" : S_ISLNK(entry.st_mode) ? "symbolic link" : "file";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(entry.st_mode & 07777));
  return path.string() + " (a " + kind + " of uid " + std::to_string(entry.st_uid) + ", mode " + mode + ")";
}

// Renames the entry to a free name beside it, never replacing anything there.
bool MoveAside(const fs::path& path, const struct stat& entry) {
  for (int n = 0; n < kAttempts; ++n) {
    fs::path aside = path;
    aside += ".moved-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      ServerMessageBox("Run directory", "moved " + Describe(path, entry) + " aside to " + aside.string() +
                                            ": it was not this user's own directory");
      return true;
    }
    if (errno == ENOENT) return true;  // gone meanwhile: the next round makes ours
    if (errno != EEXIST) return false;
  }
  return false;
}

std::string PrepareSubdirectory(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot create " + dir.string() + ": " + std::strerror(errno);
  }
  struct stat entry {};
  if (::lstat(dir.c_str(), &entry) != 0) return "cannot read " + dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(entry.st_mode) || entry.st_uid != ::geteuid()) {
    return Describe(dir, entry) + " is not this user's own directory";
  }
  return {};
}

}  // namespace

fs::path UserRunDir() { return RunDir() / ("user-" + std::to_string(::geteuid())); }

bool UserRunDirTrusted() {
  struct stat entry {};
  return ::lstat(UserRunDir().c_str(), &entry) == 0 && IsOwnPrivateDirectory(entry);
}

std::string PrepareUserRunDir(const std::string& sub) {
  const fs::path dir = UserRunDir();
  std::error_code ec;
  fs::create_directories(RunDir(), ec);
  bool ready = false;
  for (int attempt = 0; attempt < kAttempts && !ready; ++attempt) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return "cannot create " + dir.string() + ": " + std::strerror(errno);
    }
    struct stat entry {};
    if (::lstat(dir.c_str(), &entry) != 0) continue;  // moved away meanwhile: make it again
    if (IsOwnPrivateDirectory(entry)) {
      ready = true;
      break;
    }
    // Ours (a directory made open by mistake, a link we left) or, for root, anyone's in the
    // sticky run directory: out of the way. Another user's entry stays, and nothing of ours goes there.
    if (entry.st_uid != ::geteuid() && ::geteuid() != 0) {
      return Describe(dir, entry) + " belongs to another user: this user's locks and service files cannot be kept "
                                    "safe there";
    }
    if (!MoveAside(dir, entry)) {
      return "cannot move " + Describe(dir, entry) + " aside: " + std::strerror(errno);
    }
  }
  if (!ready) return dir.string() + " kept being replaced by another user";
  return sub.empty() ? std::string() : PrepareSubdirectory(dir / sub);
}

}  // namespace ostrane::ipc
