#include "platform/ipc/NamedMutex.h"

#include "platform/base/Paths.h"

#include <cerrno>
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
  const auto dir = RunDir() / "locks";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  path_ = dir / (SafeObjectName(name) + ".lock");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;  // cannot guard: behave as the only instance
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      alreadyExists_ = (errno == EWOULDBLOCK);
      ::close(fd);
      return;
    }
    if (StillNamed(fd, path_)) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
}

NamedMutex::~NamedMutex() {
  if (fd_ < 0) return;
  // Removed while still held, so no other process can be holding this file.
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace ostrane
