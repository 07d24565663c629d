#pragma once

// Replaces a file's content so that no failure leaves it half written: the new
// content goes to a file beside it (same directory, so the same file system),
// which is synced and then renamed over the old one. Readers see the old file
// or the new one, whole; a full disk or any other failure removes the file
// aside and leaves the old file as it was.

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace ostrane {

class FileReplacement {
 public:
  // `newFileMode` is the mode a file that does not exist yet gets (the umask
  // applies); a file that exists keeps its mode and, where allowed, its owner.
  // A symbolic link is followed: the file it names is replaced.
  explicit FileReplacement(std::filesystem::path file, mode_t newFileMode = 0666);
  ~FileReplacement();  // abandons the replacement unless it was committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the file aside. Refused when the file exists but is not a regular
  // file (a device, FIFO or directory is never replaced or written into) or is
  // not writable by us, and when the directory takes no new file.
  std::error_code Begin();
  std::error_code Write(std::string_view bytes);
  // Syncs the file aside and renames it over the file.
  std::error_code Commit();
  // Removes the file aside; the old file stays.
  void Abandon();

 private:
  std::filesystem::path file_;
  std::filesystem::path aside_;
  mode_t newFileMode_;
  int fd_ = -1;
};

// Replaces the content of `file` by `content` as FileReplacement does.
std::error_code ReplaceFileContent(const std::filesystem::path& file, std::string_view content,
                                   mode_t newFileMode = 0666);

}  // namespace ostrane
