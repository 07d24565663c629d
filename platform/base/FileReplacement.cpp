#include "platform/base/FileReplacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace ostrane {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

bool IsLink(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The path of the file an open descriptor stands for, as the kernel found it.
std::error_code PathOf(int fd, std::filesystem::path& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer);
  if (n < 0) return LastError();
  if (static_cast<std::size_t>(n) == sizeof buffer) return std::make_error_code(std::errc::filename_too_long);
  path.assign(buffer, buffer + n);
  return {};
}

// Makes a rename durable; a failure here loses nothing already renamed.
void SyncDirectory(int dirFd) {
  if (::fsync(dirFd) == 0) return;
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::error_code WriteAll(int fd, const char* bytes, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return {};
}

}  // namespace

FileReplacement::FileReplacement(std::filesystem::path file, mode_t newFileMode)
    : name_(std::move(file)), file_(name_), newFileMode_(newFileMode) {}

FileReplacement::~FileReplacement() { Abandon(); }

std::error_code FileReplacement::OpenExisting() {
  file_ = name_;
  // Opened as the kernel opens it: a link is followed only where the kernel's
  // link protection lets it be, and a FIFO or device is not opened at all.
  fileFd_ = ::open(name_.c_str(), O_PATH | O_CLOEXEC);
  if (fileFd_ < 0) {
    if (errno != ENOENT) return LastError();
    if (!IsLink(name_)) return {};  // no file yet: a new one is made
    // A link that names no file: the kernel makes the file it names, which
    // is then replaced like any other.
    fileFd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, newFileMode_);
    if (fileFd_ < 0) return LastError();
    createdFile_ = true;
  }
  if (::fstat(fileFd_, &old_) != 0) return LastError();
  if (!S_ISREG(old_.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  if (IsLink(name_)) {
    if (const auto error = PathOf(fileFd_, file_)) return error;
  }
  // Replacing a file we could not write in place would bypass its owner's wish.
  if (::access(file_.c_str(), W_OK) != 0) return LastError();
  return {};
}

std::error_code FileReplacement::OpenDirectory() {
  const std::filesystem::path dir = file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
  dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory we may enter but not list still takes files by name.
  if (dirFd_ < 0 && errno == EACCES) dirFd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return dirFd_ < 0 ? LastError() : std::error_code{};
}

std::error_code FileReplacement::Begin() {
  Abandon();
  std::error_code error = OpenExisting();
  if (!error) error = OpenDirectory();
  if (!error) error = BeginAside();
  if (error) Abandon();
  return error;
}

std::error_code FileReplacement::BeginAside() {
  const bool exists = fileFd_ >= 0;
  if (const auto error = aside_.Create(dirFd_, file_.filename().string(), newFileMode_)) {
    // The directory takes no new file from us; the file itself may still be written.
    const bool refused = error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
    return exists && refused ? BeginInPlace() : error;
  }
  if (!exists) return {};
  // A file that would change hands by the replacement is written in place.
  if ((old_.st_uid != ::geteuid() || old_.st_gid != ::getegid()) &&
      ::fchown(aside_.Fd(), old_.st_uid, old_.st_gid) != 0) {
    aside_.Abandon();
    return BeginInPlace();
  }
  if (::fchmod(aside_.Fd(), old_.st_mode & 07777) != 0) return LastError();
  return {};
}

std::error_code FileReplacement::BeginInPlace() {
  const int writable = ::open(file_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (writable < 0) return LastError();
  struct stat found {};
  if (::fstat(writable, &found) != 0 || !SameFile(found, old_)) {
    ::close(writable);
    return std::make_error_code(std::errc::invalid_argument);  // no longer the file we looked at
  }
  ::close(fileFd_);
  fileFd_ = writable;
  stageFd_ = ::memfd_create("file-replacement", MFD_CLOEXEC);
  return stageFd_ < 0 ? LastError() : std::error_code{};
}

int FileReplacement::WriteFd() const { return stageFd_ >= 0 ? stageFd_ : aside_.Fd(); }

std::error_code FileReplacement::Write(std::string_view bytes) {
  const int fd = WriteFd();
  if (fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    staged_ += n;
  }
  return {};
}

std::error_code FileReplacement::CommitInPlace() {
  // Room is claimed before the old content is touched: a disk too full for
  // the new content fails here and the file stays as it was.
  if (staged_ > 0 && ::fallocate(fileFd_, FALLOC_FL_KEEP_SIZE, 0, staged_) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    return LastError();
  }
  std::vector<char> buffer(std::min<off_t>(staged_, off_t{1} << 20));
  for (off_t offset = 0; offset < staged_;) {
    const ssize_t n = ::pread(stageFd_, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    if (const auto error = WriteAll(fileFd_, buffer.data(), static_cast<std::size_t>(n), offset)) return error;
    offset += n;
  }
  if (::ftruncate(fileFd_, staged_) != 0 || ::fsync(fileFd_) != 0) return LastError();
  return {};
}

std::error_code FileReplacement::Commit() {
  if (WriteFd() < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  const bool inPlace = stageFd_ >= 0;
  const std::error_code error = inPlace ? CommitInPlace() : aside_.Install();
  if (error) {
    Abandon();
    return error;
  }
  if (!inPlace) SyncDirectory(dirFd_);
  createdFile_ = false;
  CloseAll();
  return {};
}

void FileReplacement::Abandon() {
  aside_.Abandon();
  if (createdFile_) {
    // The file Begin made through a link goes again, unless it changed since.
    struct stat now {};
    if (::lstat(file_.c_str(), &now) == 0 && SameFile(now, old_) && now.st_size == 0) ::unlink(file_.c_str());
  }
  CloseAll();
}

void FileReplacement::CloseAll() {
  for (int* fd : {&fileFd_, &dirFd_, &stageFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  staged_ = 0;
  createdFile_ = false;
  old_ = {};
}

std::error_code ReplaceFileContent(const std::filesystem::path& file, std::string_view content, mode_t newFileMode) {
  FileReplacement replacement(file, newFileMode);
  if (auto error = replacement.Begin()) return error;
  if (auto error = replacement.Write(content)) return error;
  return replacement.Commit();
}

}  // namespace ostrane
