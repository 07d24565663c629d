#include "platform/base/AsideFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace ostrane {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// Hidden names stay within NAME_MAX however long the file's name is.
constexpr std::size_t kNameKept = 200;

// Files aside of one process are told apart by a number of their own.
std::atomic<unsigned> nextAside{0};

// "<pid>.<n>", the end of a hidden name.
bool IsAsideNumber(std::string_view text) {
  const auto dot = text.find('.');
  auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dot != std::string_view::npos && digits(text.substr(0, dot)) && digits(text.substr(dot + 1));
}

// Whether a process holds the file locked for writing; false also when the
// file system cannot tell, so that nothing in doubt is removed.
bool Unheld(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
}

// Held while the file is in use; a file system without such locks saves all
// the same, and its files aside are then never taken for left behind.
void Hold(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  (void)::fcntl(fd, F_OFD_SETLK, &lock);
}

void RemoveIfLeft(int dirFd, const char* entry) {
  struct stat named {};
  if (::fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  const int fd = ::openat(dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  if (same && Unheld(fd)) (void)::unlinkat(dirFd, entry, 0);
  ::close(fd);
}

std::string HiddenName(const std::string& name) {
  return AsideNamePrefix(name) + std::to_string(::getpid()) + "." + std::to_string(nextAside++);
}

}  // namespace

std::string AsideNamePrefix(const std::string& name) { return "." + name.substr(0, kNameKept) + ".new."; }

void RemoveLeftAsideFiles(int dirFd, const std::string& name) {
  // A directory we may not list keeps what it holds.
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  const std::string prefix = AsideNamePrefix(name);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (entryName.starts_with(prefix) && IsAsideNumber(entryName.substr(prefix.size()))) {
      RemoveIfLeft(dirFd, entry->d_name);
    }
  }
  ::closedir(dir);
}

AsideFile::~AsideFile() { Abandon(); }

std::error_code AsideFile::Create(int dirFd, const std::string& name, mode_t mode) {
  Abandon();
  dirFd_ = dirFd;
  name_ = name;
  RemoveLeftAsideFiles(dirFd_, name_);
  fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  // File systems without unnamed files say so in one of these ways.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) return CreateNamed(mode);
  if (fd_ < 0) return LastError();
  Hold(fd_);  // matters only once it is named
  return {};
}

std::error_code AsideFile::CreateNamed(mode_t mode) {
  hidden_ = HiddenName(name_);
  fd_ = ::openat(dirFd_, hidden_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd_ < 0) {
    const auto error = LastError();
    hidden_.clear();
    return error;
  }
  // Taken before anything is written; until then a concurrent clean-up may
  // remove the file, and the rename at the end then fails (reported, nothing lost).
  Hold(fd_);
  return {};
}

std::error_code AsideFile::LinkHidden() {
  const std::string hidden = HiddenName(name_);
  // Linking the descriptor itself needs a privilege; its /proc link is
  // followed to the same file for anyone who holds the descriptor.
  if (::linkat(fd_, "", dirFd_, hidden.c_str(), AT_EMPTY_PATH) != 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd_, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) return LastError();
  }
  hidden_ = hidden;
  return {};
}

std::error_code AsideFile::Install() {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code error;
  if (::fsync(fd_) != 0) error = LastError();
  if (!error && hidden_.empty()) error = LinkHidden();
  if (!error && ::renameat(dirFd_, hidden_.c_str(), dirFd_, name_.c_str()) != 0) error = LastError();
  if (error) {
    Abandon();
    return error;
  }
  hidden_.clear();
  ::close(fd_);  // the lock goes with it, after the rename
  fd_ = -1;
  return {};
}

void AsideFile::Abandon() {
  if (!hidden_.empty()) ::unlinkat(dirFd_, hidden_.c_str(), 0);
  hidden_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace ostrane
