#pragma once

// The named objects of one run directory's debug-output channel, shared by the
// writer (OutputDebugString) and the capturer (DebugCapture).

#include <semaphore.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/diag/UniqueFd.h"

namespace ostrane::debug_channel {

inline constexpr std::size_t kBufferSize = 4096;
inline constexpr std::size_t kPidSize = 4;

struct Names {
  std::string buffer;        // shared memory object
  std::string bufferReady;   // semaphore: the capturer lets one writer fill the buffer
  std::string dataReady;     // semaphore: the writer tells the capturer a line is there
  std::filesystem::path ownerLock;    // held by the capturer that owns the channel
  std::filesystem::path writerLock;   // held by the writer filling the buffer
};

// Names for the channel of `runDir`: a hash of its canonical path keeps the
// channels of different run directories apart.
Names NamesFor(const std::filesystem::path& runDir);

// A named POSIX semaphore, closed (not unlinked) on destruction.
class NamedSemaphore {
 public:
  static std::optional<NamedSemaphore> Open(const std::string& name);
  // Creates a fresh semaphore usable by every user; fails if one exists.
  static std::optional<NamedSemaphore> Create(const std::string& name, unsigned initial);
  ~NamedSemaphore();
  NamedSemaphore(NamedSemaphore&& other) noexcept;
  NamedSemaphore& operator=(NamedSemaphore&&) = delete;
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  void Post();
  // Waits until the count can be taken or `deadline` passes (steady clock).
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  int Value() const;

 private:
  explicit NamedSemaphore(sem_t* sem) : sem_(sem) {}
  sem_t* sem_;
};

// The mapped 4096-byte buffer. Its descriptor stays open so that a writer
// keeping the mapping can tell when the capturer has removed the object.
class SharedBuffer {
 public:
  static std::optional<SharedBuffer> OpenForWriting(const std::string& name);
  // Creates a fresh zeroed object usable by every user; fails if one exists.
  // On failure errno tells why, and `*mapFailed` (when given) whether the
  // object was made but could not be mapped.
  static std::optional<SharedBuffer> Create(const std::string& name, bool* mapFailed = nullptr);
  ~SharedBuffer();
  SharedBuffer(SharedBuffer&& other) noexcept;
  SharedBuffer& operator=(SharedBuffer&&) = delete;
  SharedBuffer(const SharedBuffer&) = delete;
  SharedBuffer& operator=(const SharedBuffer&) = delete;

  // Stores the pid (little-endian) and the text, cut to fit, NUL-terminated.
  void Write(pid_t pid, const std::string& text);
  // Reads what a writer stored, never past the end of the buffer.
  void Read(pid_t& pid, std::string& text) const;
  // The pid field: the writer filling the buffer stores it first; the
  // capturer clears it once it has taken the line.
  pid_t HolderPid() const;
  void ClearHolder();
  // True once the object has been unlinked (a capturer stopped or a new one
  // made its own objects): the mapping no longer reaches any capturer.
  bool Unlinked() const;

 private:
  SharedBuffer(unsigned char* data, UniqueFd fd) : data_(data), fd_(std::move(fd)) {}
  unsigned char* data_;
  UniqueFd fd_;
};

// Removes the named objects (stale ones left by a capturer that died).
void UnlinkObjects(const Names& names);

// Opens (creating with a mode every user can use) a lock file.
UniqueFd OpenLockFile(const std::filesystem::path& path);

// Opens the owner lock file for probing, creating it when missing so that the
// descriptor can be kept and probed until a capturer comes; an invalid fd when
// the file can be neither opened nor created.
UniqueFd OpenOwnerLockForProbe(const Names& names);

// True while some capturer holds the owner lock on the file open as
// `ownerLockFd`. Probing takes no lock, so it never makes a starting capturer
// think the channel is owned.
bool CapturerPresent(int ownerLockFd);

// True when the file open as `fd` no longer has a name (it was removed or
// replaced), or cannot be examined.
bool FileUnlinked(int fd);

// Takes the owner lock (an open-file-description lock, released by the kernel
// when its holder dies); an invalid fd when another capturer holds it (then
// `*heldByAnother` is set) or the lock file cannot be opened (errno says why).
UniqueFd TryTakeOwnerLock(const Names& names, bool* heldByAnother = nullptr);

// Exclusive flock on `fd`, retried until `deadline`.
bool LockUntil(int fd, std::chrono::steady_clock::time_point deadline);

}  // namespace ostrane::debug_channel
