#pragma once

// Replaces a file's content so that no failure leaves it half written: the new
// content goes to a file beside it (same directory, so the same file system,
// see AsideFile), which is synced and then renamed over the old one. Readers
// see the old file or the new one, whole; a full disk or any other failure,
// and a crash, leave the old file as it was and nothing beside it.
//
// Where nothing can be renamed over the file while the file itself may be
// written (a directory that takes no new file from us, or a file whose owner
// or group a new file could not get, such as another user's file in a sticky
// directory), the file is written in place instead: the new content is kept
// aside in memory until Commit, room for it is claimed first, and the file is
// then overwritten and cut to its new length.

#include "platform/base/AsideFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace ostrane {

class FileReplacement {
 public:
  // `newFileMode` is the mode a file that does not exist yet gets (the umask
  // applies); a file that exists keeps its mode and its owner.
  // A symbolic link is followed as the kernel follows it when the file is
  // opened (refused where its link protection refuses it): the file it names
  // is replaced.
  explicit FileReplacement(std::filesystem::path file, mode_t newFileMode = 0666);
  ~FileReplacement();  // abandons the replacement unless it was committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Prepares the replacement. Refused when the file exists but is not a
  // regular file (a device, FIFO or directory is never replaced or written
  // into) or is not writable by us, and when it does not exist and the
  // directory takes no new file.
  std::error_code Begin();
  std::error_code Write(std::string_view bytes);
  // Puts the new content in place: renames the synced file aside over the
  // file, or writes the file in place and syncs it.
  std::error_code Commit();
  // Drops the new content; the old file stays.
  void Abandon();

 private:
  std::error_code OpenExisting();
  std::error_code OpenDirectory();
  std::error_code BeginAside();
  std::error_code BeginInPlace();
  std::error_code CommitInPlace();
  int WriteFd() const;
  void CloseAll();

  std::filesystem::path name_;  // as given
  std::filesystem::path file_;  // the file replaced: `name_`, or the file its link names
  mode_t newFileMode_;
  struct stat old_ {};     // the file as found, while `fileFd_` is open
  int fileFd_ = -1;        // the file found (O_PATH), -1 when there is none
  bool createdFile_ = false;  // made by Begin, through a link that named no file
  int dirFd_ = -1;         // the directory of `file_`
  AsideFile aside_;
  int stageFd_ = -1;       // the new content of an in-place save, in memory
  off_t staged_ = 0;
};

// Replaces the content of `file` by `content` as FileReplacement does.
std::error_code ReplaceFileContent(const std::filesystem::path& file, std::string_view content,
                                   mode_t newFileMode = 0666);

}  // namespace ostrane
