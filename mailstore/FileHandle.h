#pragma once

// An owned file descriptor and the few checked I/O steps the mail files are
// written with: whole writes at an offset, whole reads, flushes of a file and of
// the directory that names it, and byte copies between two files.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrane {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Reset(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Writes all `size` bytes at `offset`; false (errno set) on any failure.
bool WriteAllAt(int fd, const void* data, std::size_t size, std::int64_t offset);
// Writes all `size` bytes at the file position.
bool WriteAll(int fd, const void* data, std::size_t size);
// Reads up to `size` bytes at `offset`, stopping early only at the end of the
// file; the number of bytes read, or -1 (errno set).
std::int64_t ReadAllAt(int fd, void* data, std::size_t size, std::int64_t offset);
// The file's length in bytes, or -1 (errno set).
std::int64_t FileLength(int fd);
// Copies `count` bytes from `from` at `fromOffset` to `to` at `toOffset`;
// false (errno set) on failure or when the source ends first (errno EIO).
bool CopyBytes(int from, std::int64_t fromOffset, int to, std::int64_t toOffset, std::int64_t count);
// Flushes the directory `dir` so that names created, renamed or removed in it
// survive a crash.
bool SyncDirectory(const std::string& dir);
// True when flushing a newly created file (fsync or fdatasync) also makes its
// name in the directory survive a crash, so that a caller that flushes every
// file it created needs no directory flush: ext4 (with or without a journal,
// which writes the new entry's parent with the file) and XFS (whose log holds
// the creation, forced by the file's flush). False elsewhere and on error.
bool FlushKeepsNewName(int fd);
// The directory part of `path` ("." when it has none).
std::string DirectoryOf(const std::string& path);

}  // namespace ostrane
