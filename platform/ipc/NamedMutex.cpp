#include "platform/ipc/NamedMutex.h"

#include "platform/base/Paths.h"
#include "platform/ipc/UserRunDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrane {
namespace {

// The owner removes the lock file when it lets go, so a lock taken on a file
// that was removed (or replaced) meanwhile guards nothing: try again.
constexpr int kAttempts = 8;

bool StillNamed(int fd, const std::filesystem::path& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) {
  error_ = ipc::PrepareUserRunDir("locks");
  if (!error_.empty()) return;
  path_ = ipc::UserRunDir() / "locks" / (SafeObjectName(name) + ".lock");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ENOENT && attempt + 1 < kAttempts) {
      // Another process of this user taking the directory's name back from
      // another user may hold it for a moment under a spare directory of its
      // own: the name is made ready again and the lock tried anew.
      error_ = ipc::PrepareUserRunDir("locks");
      if (!error_.empty()) return;
      continue;
    }
    if (fd < 0) {
      error_ = "cannot open " + path_.string() + ": " + std::strerror(errno);
      return;
    }
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      alreadyExists_ = (errno == EWOULDBLOCK);
      if (!alreadyExists_) error_ = "cannot lock " + path_.string() + ": " + std::strerror(errno);
      ::close(fd);
      return;
    }
    if (StillNamed(fd, path_)) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
  error_ = path_.string() + " kept being replaced";
}

NamedMutex::~NamedMutex() {
  if (fd_ < 0) return;
  // Removed while still held, so no other process can be holding this file.
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace ostrane
