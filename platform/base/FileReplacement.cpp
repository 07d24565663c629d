#include "platform/base/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace ostrane {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// The file a replacement writes: a symbolic link stands for the file it names.
std::filesystem::path Target(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(file, ec)) return file;
  auto resolved = std::filesystem::weakly_canonical(file, ec);
  return ec ? file : resolved;
}

// Makes the rename itself durable; a failure here loses nothing already renamed.
void SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileReplacement::FileReplacement(std::filesystem::path file, mode_t newFileMode)
    : file_(Target(file)), newFileMode_(newFileMode) {}

FileReplacement::~FileReplacement() { Abandon(); }

std::error_code FileReplacement::Begin() {
  Abandon();
  struct stat old {};
  const bool exists = ::stat(file_.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return LastError();
  if (exists && !S_ISREG(old.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  // Replacing a file we could not write in place would bypass its owner's wish.
  if (exists && ::access(file_.c_str(), W_OK) != 0) return LastError();

  aside_ = file_;
  aside_ += ".new." + std::to_string(::getpid());
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  fd_ = ::open(aside_.c_str(), kFlags, newFileMode_);
  // A file left aside by an earlier run under the same pid is stale.
  if (fd_ < 0 && errno == EEXIST && ::unlink(aside_.c_str()) == 0) fd_ = ::open(aside_.c_str(), kFlags, newFileMode_);
  if (fd_ < 0) {
    const auto error = LastError();
    aside_.clear();
    return error;
  }
  if (exists) {
    // Best effort: an owner we may not give it is left as created.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)::fchown(fd_, old.st_uid, old.st_gid);
    if (::fchmod(fd_, old.st_mode & 07777) != 0) {
      const auto error = LastError();
      Abandon();
      return error;
    }
  }
  return {};
}

std::error_code FileReplacement::Write(std::string_view bytes) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code FileReplacement::Commit() {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code error;
  if (::fsync(fd_) != 0) error = LastError();
  if (::close(fd_) != 0 && !error) error = LastError();
  fd_ = -1;
  if (!error && ::rename(aside_.c_str(), file_.c_str()) != 0) error = LastError();
  if (error) {
    Abandon();
    return error;
  }
  aside_.clear();
  SyncDirectory(file_.parent_path());
  return {};
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!aside_.empty()) ::unlink(aside_.c_str());
  aside_.clear();
}

std::error_code ReplaceFileContent(const std::filesystem::path& file, std::string_view content, mode_t newFileMode) {
  FileReplacement replacement(file, newFileMode);
  if (auto error = replacement.Begin()) return error;
  if (auto error = replacement.Write(content)) return error;
  return replacement.Commit();
}

}  // namespace ostrane
