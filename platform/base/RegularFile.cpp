#include "platform/base/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ostrane {
namespace {

bool Refuse(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return false;
  errno = S_ISDIR(info.st_mode) ? EISDIR : S_ISLNK(info.st_mode) ? ELOOP : ENXIO;
  return true;
}

}  // namespace

int OpenRegularFileForReading(const std::filesystem::path& path, LinkHandling links) {
  return OpenRegularFile(path, O_RDONLY, links);
}

int OpenRegularFile(const std::filesystem::path& path, int flags, LinkHandling links, mode_t mode) {
  const bool follow = links == LinkHandling::kFollow;
  // Looked at first, so a device is not even opened (opening some has effects
  // of its own, and O_TRUNC is not to reach what is not a regular file); the
  // open still does not wait, should the path change between the two, and
  // what was opened is looked at again. A missing file is left to O_CREAT.
  struct stat info {};
  if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
    if (errno != ENOENT || (flags & O_CREAT) == 0) return -1;
  } else if (Refuse(info)) {
    return -1;
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), mode);
  if (fd < 0) return -1;
  const int status = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || Refuse(info) || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace ostrane
