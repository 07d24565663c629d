#include "platform/ipc/UserRunDir.h"

#include "platform/base/Paths.h"
#include "platform/diag/ServerMessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrane::ipc {
namespace {

namespace fs = std::filesystem;

// Rounds of making the name or taking it over. A round is lost only when the
// name is taken at our mkdir and gone again at our look or our exchange: the
// entry found there was removed within microseconds of being seen, which a
// user racing us cannot time round after round. The bound only keeps a broken
// file system from making this a spin.
constexpr int kRounds = 1000;
// Tries for a free random name beside the directory. A name of 64 random bits
// is taken only by chance, however many names another user plants.
constexpr int kNameTries = 16;

bool IsOwnPrivateDirectory(const struct stat& entry) {
  return S_ISDIR(entry.st_mode) && entry.st_uid == ::geteuid() && (entry.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::string Describe(const fs::path& path, const struct stat& entry) {
  std::string kind = S_ISDIR(entry.st_mode) ? "directory" : S_ISLNK(entry.st_mode) ? "symbolic link" : "file";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(entry.st_mode & 07777));
  return path.string() + " (a " + kind + " of uid " + std::to_string(entry.st_uid) + ", mode " + mode + ")";
}

// "<path>.moved-<16 hex digits>" with digits nobody can guess.
bool RandomNameBeside(const fs::path& path, fs::path& name) {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return false;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
  name = path;
  name += std::string(".moved-") + digits;
  return true;
}

// Makes a new private directory beside `path` under a random name: the
// directory that takes the name over, and then holds what was there. Nobody
// else can rename it (the run directory is sticky) or create anything in it.
std::string MakeSpare(const fs::path& path, fs::path& spare) {
  for (int n = 0; n < kNameTries; ++n) {
    if (!RandomNameBeside(path, spare)) return std::string("cannot draw a random name: ") + std::strerror(errno);
    if (::mkdir(spare.c_str(), 0700) == 0) return {};
    if (errno != EEXIST) return "cannot create " + spare.string() + ": " + std::strerror(errno);
  }
  return "cannot find a free name beside " + path.string();
}

// `gone` tells a directory above that vanished meanwhile: another process of
// this user held the name for a moment under a spare while giving it back.
std::string PrepareSubdirectory(const fs::path& dir, bool& gone) {
  gone = false;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    gone = errno == ENOENT;
    return "cannot create " + dir.string() + ": " + std::strerror(errno);
  }
  struct stat entry {};
  if (::lstat(dir.c_str(), &entry) != 0) {
    gone = errno == ENOENT;
    return "cannot read " + dir.string() + ": " + std::strerror(errno);
  }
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

namespace {

std::string PrepareOnce(const std::string& sub, bool& gone);

}  // namespace

std::string PrepareUserRunDir(const std::string& sub) {
  // Made ready again while another process of this user briefly moves the
  // name (and so the subdirectory just made) aside: a bounded number of times.
  std::string error;
  for (int tries = 0; tries < 16; ++tries) {
    bool gone = false;
    error = PrepareOnce(sub, gone);
    if (error.empty() || !gone) break;
  }
  return error;
}

namespace {

std::string PrepareOnce(const std::string& sub, bool& gone) {
  gone = false;
  const fs::path dir = UserRunDir();
  std::error_code ec;
  fs::create_directories(RunDir(), ec);
  // An entry under our name that fails the check is not moved away and the
  // name made again: another user could make it again in between, as often as
  // we try. Instead a private directory of ours, made under a random name
  // beside it, is exchanged with it in one step: from then on the name holds
  // our directory, which nobody else may rename, and the entry found there
  // holds the random name.
  fs::path spare;
  std::string error;
  bool ready = false;
  for (int round = 0; round < kRounds && !ready && error.empty(); ++round) {
    if (::mkdir(dir.c_str(), 0700) == 0) {
      ready = true;
      break;
    }
    if (errno != EEXIST) {
      error = "cannot create " + dir.string() + ": " + std::strerror(errno);
      break;
    }
    struct stat entry {};
    if (::lstat(dir.c_str(), &entry) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile: make it again
      error = "cannot read " + dir.string() + ": " + std::strerror(errno);
      break;
    }
    if (IsOwnPrivateDirectory(entry)) {
      ready = true;
      break;
    }
    // Ours (a directory made open by mistake, a link we left) or, for root, anyone's in the
    // sticky run directory: out of the way. Another user's entry stays, and nothing of ours goes there.
    if (entry.st_uid != ::geteuid() && ::geteuid() != 0) {
      error = Describe(dir, entry) + " belongs to another user: this user's locks and service files cannot be "
                                     "kept safe there";
      break;
    }
    if (spare.empty() && !(error = MakeSpare(dir, spare)).empty()) {
      spare.clear();
      break;
    }
    if (::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      error = "cannot move " + Describe(dir, entry) + " aside: " + std::strerror(errno);
      break;
    }
    struct stat moved {};
    if (::lstat(spare.c_str(), &moved) == 0 && IsOwnPrivateDirectory(moved)) {
      // Another process of this user made the directory since we looked: it
      // may already keep its files there, so it gets the name back.
      ::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE);
      continue;
    }
    ServerMessageBox("Run directory", "moved " + Describe(dir, moved) + " aside to " + spare.string() +
                                          ": it was not this user's own directory");
    spare.clear();
    ready = true;
  }
  if (!spare.empty()) ::rmdir(spare.c_str());  // made but not needed
  if (!error.empty()) return error;
  if (!ready) return dir.string() + " kept being replaced by another user";
  return sub.empty() ? std::string() : PrepareSubdirectory(dir / sub, gone);
}

}  // namespace

}  // namespace ostrane::ipc
