#pragma once

// The new content of a file, written beside it in the same directory and
// linked in under the file's name only when complete.
//
// Where the file system allows, the file aside has no name while it is
// written (O_TMPFILE): a process killed at any moment leaves nothing in the
// directory. It gets a hidden name ".<name>.new.<pid>.<n>" only for the instant
// between linking it in and renaming it over the file, and on file systems
// without unnamed files for the whole save. Such a named file stays locked
// (an open-file-description lock, which the kernel drops when its process
// ends) while it is in use: the next save of the same name removes the named
// files aside that no live process holds any more.

#include <sys/types.h>

#include <string>
#include <system_error>

namespace ostrane {

class AsideFile {
 public:
  AsideFile() = default;
  ~AsideFile();  // abandons the file unless it was installed
  AsideFile(const AsideFile&) = delete;
  AsideFile& operator=(const AsideFile&) = delete;

  // Creates the file aside for `name` in the directory `dirFd` (kept open by
  // the caller until the file is installed or abandoned) with `mode` (the
  // umask applies). What earlier saves of `name` left there is removed first.
  std::error_code Create(int dirFd, const std::string& name, mode_t mode);
  int Fd() const { return fd_; }
  // Syncs the file and renames it over `name`.
  std::error_code Install();
  // Closes and removes the file; the file under `name` stays as it was.
  void Abandon();

 private:
  std::error_code CreateNamed(mode_t mode);
  std::error_code LinkHidden();

  int dirFd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string hidden_;  // its name in the directory, once it has one
};

// The prefix of the hidden names of the files aside of `name`.
std::string AsideNamePrefix(const std::string& name);

// Removes the files aside that earlier saves of `name` left in `dirFd`: only
// regular files under one of its hidden names that no process holds locked.
void RemoveLeftAsideFiles(int dirFd, const std::string& name);

}  // namespace ostrane
