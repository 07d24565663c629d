#include "platform/ipc/NamedMutex.h"

#include "platform/base/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostrane {

NamedMutex::NamedMutex(const std::string& name) {
  const auto dir = RunDir() / "locks";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto path = dir / (SafeObjectName(name) + ".lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;  // cannot guard: behave as the only instance
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    fd_ = fd;
    return;
  }
  alreadyExists_ = (errno == EWOULDBLOCK);
  ::close(fd);
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace ostrane
