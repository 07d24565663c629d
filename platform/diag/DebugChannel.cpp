/*
 * Creates, opens and wraps the named objects of one run directory's debug channel: a shared memory
 * buffer, two named semaphores and two lock files. NamesFor derives every name from the run
 * directory, so separate processes agree on them without talking to each other. Create makes a
 * fresh buffer or semaphore and Open or OpenForWriting attaches to an existing one. SharedBuffer
 * keeps the mapping and its descriptor, whose link count Unlinked checks. Ownership is an fcntl
 * open-file-description lock, probed with F_OFD_GETLK, and LockUntil takes an exclusive flock.
 */
#include "platform/diag/DebugChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace ostrane::debug_channel {
namespace {

// Read and write for owner, group and others; reapplied with chmod or fchmod after creation
// because the umask reduces creation modes.
constexpr mode_t kSharedMode = 0666;

// Each byte is xored in and then multiplied, so the result depends on every byte and its order.
std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

timespec MonotonicDeadline(std::chrono::steady_clock::time_point deadline) {
  // steady_clock is CLOCK_MONOTONIC on Linux.
  auto since = deadline.time_since_epoch();
  // A time point before the epoch would give a negative timespec; it is clamped to zero, a
  // deadline already past, so the wait does not block.
  if (since.count() < 0) since = {};
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  // For example, 2.5 s since the epoch splits into 2 s and 500000000 ns, keeping tv_nsec below one
  // second.
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds.count());
  ts.tv_nsec = static_cast<long>(nanos.count());
  return ts;
}

// sem_open applies the umask; glibc keeps named semaphores as /dev/shm/sem.NAME.
void OpenUpSemaphore(const std::string& name) {
  // Drops the name's leading slash: "/x" becomes /dev/shm/sem.x.
  std::string path = "/dev/shm/sem." + name.substr(1);
  ::chmod(path.c_str(), kSharedMode);
}

}  // namespace

Names NamesFor(const std::filesystem::path& runDir) {
  std::error_code ec;
  // weakly_canonical resolves symlinks in the existing part of the path, so two spellings of one
  // directory hash alike; on failure the absolute, lexically normalized path is used.
  auto canonical = std::filesystem::weakly_canonical(runDir, ec);
  if (ec) canonical = std::filesystem::absolute(runDir, ec).lexically_normal();
  char hash[17];
  // 16 zero-padded hex digits plus the NUL fill the 17 bytes, so every stem has the same length.
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(Fnv1a(canonical.string())));
  std::string stem = std::string("/ostrane-dbwin-") + hash;
  Names names;
  names.buffer = stem + "-buffer";
  names.bufferReady = stem + "-buffer-ready";
  names.dataReady = stem + "-data-ready";
  // The lock files sit inside the run directory itself; only the global POSIX names need the hash.
  names.ownerLock = runDir / "dbwin.owner.lock";
  names.writerLock = runDir / "dbwin.writer.lock";
  return names;
}

std::optional<NamedSemaphore> NamedSemaphore::Open(const std::string& name) {
  sem_t* sem = ::sem_open(name.c_str(), 0);
  if (sem == SEM_FAILED) return std::nullopt;
  return NamedSemaphore(sem);
}

std::optional<NamedSemaphore> NamedSemaphore::Create(const std::string& name, unsigned initial) {
  // O_EXCL fails when the name already exists, so a stale semaphore must be removed first, with
  // UnlinkObjects.
  sem_t* sem = ::sem_open(name.c_str(), O_CREAT | O_EXCL, kSharedMode, initial);
  if (sem == SEM_FAILED) return std::nullopt;
  OpenUpSemaphore(name);
  return NamedSemaphore(sem);
}

NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept : sem_(other.sem_) {
  // The moved-from object holds SEM_FAILED, so its destructor closes nothing.
  other.sem_ = SEM_FAILED;
}

NamedSemaphore::~NamedSemaphore() {
  if (sem_ != SEM_FAILED) ::sem_close(sem_);
}

void NamedSemaphore::Post() { ::sem_post(sem_); }

bool NamedSemaphore::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  timespec ts = MonotonicDeadline(deadline);
  // Only a signal interruption is retried; a timeout or any other error returns false.
  while (::sem_clockwait(sem_, CLOCK_MONOTONIC, &ts) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

int NamedSemaphore::Value() const {
  int value = 0;
  ::sem_getvalue(sem_, &value);
  return value;
}

std::optional<SharedBuffer> SharedBuffer::OpenForWriting(const std::string& name) {
  UniqueFd fd(::shm_open(name.c_str(), O_RDWR, 0));
  if (!fd) return std::nullopt;
  struct stat st {};
  // An object smaller than the buffer is refused, because touching a mapping past the object's end
  // faults.
  if (::fstat(fd.Get(), &st) != 0 || st.st_size < static_cast<off_t>(kBufferSize)) return std::nullopt;
  void* data = ::mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (data == MAP_FAILED) return std::nullopt;
  return SharedBuffer(static_cast<unsigned char*>(data), std::move(fd));
}

std::optional<SharedBuffer> SharedBuffer::Create(const std::string& name, bool* mapFailed) {
  if (mapFailed != nullptr) *mapFailed = false;
  UniqueFd fd(::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, kSharedMode));
  if (!fd) return std::nullopt;
  ::fchmod(fd.Get(), kSharedMode);
  // Unlinks the half-made object so the name is free again, then restores errno, which shm_unlink
  // may have overwritten.
  auto fail = [&name](int error) {
    ::shm_unlink(name.c_str());
    errno = error;
    return std::nullopt;
  };
  // Extending the new object with ftruncate fills it with zeros.
  if (::ftruncate(fd.Get(), static_cast<off_t>(kBufferSize)) != 0) return fail(errno);
  void* data = ::mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (data == MAP_FAILED) {
    if (mapFailed != nullptr) *mapFailed = true;
    return fail(errno);
  }
  return SharedBuffer(static_cast<unsigned char*>(data), std::move(fd));
}

SharedBuffer::SharedBuffer(SharedBuffer&& other) noexcept
    : data_(other.data_), fd_(std::move(other.fd_)) {
  other.data_ = nullptr;
}

SharedBuffer::~SharedBuffer() {
  if (data_ != nullptr) ::munmap(data_, kBufferSize);
}

void SharedBuffer::Write(pid_t pid, const std::string& text) {
  auto value = static_cast<std::uint32_t>(pid);
  // Little-endian: pid 0x01020304 is stored as bytes 04 03 02 01.
  for (std::size_t i = 0; i < kPidSize; ++i) data_[i] = static_cast<unsigned char>(value >> (8 * i));
  // At most 4091 text bytes, so that 4 pid bytes plus 4091 plus the NUL fill exactly 4096.
  std::size_t length = std::min(text.size(), kBufferSize - kPidSize - 1);
  std::memcpy(data_ + kPidSize, text.data(), length);
  data_[kPidSize + length] = 0;
}

void SharedBuffer::Read(pid_t& pid, std::string& text) const {
  // Copy first: a writer of another process may still touch the shared page.
  unsigned char copy[kBufferSize];
  std::memcpy(copy, data_, kBufferSize);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kPidSize; ++i) value |= static_cast<std::uint32_t>(copy[i]) << (8 * i);
  pid = static_cast<pid_t>(value);
  const char* start = reinterpret_cast<const char*>(copy + kPidSize);
  // strnlen stops at 4092 bytes even when no NUL is present, so a line without a terminator is cut
  // there.
  text.assign(start, ::strnlen(start, kBufferSize - kPidSize));
}

pid_t SharedBuffer::HolderPid() const {
  std::uint32_t value = 0;
  // Reads the shared page directly rather than a copy, so the result can change while other
  // processes write.
  for (std::size_t i = 0; i < kPidSize; ++i) value |= static_cast<std::uint32_t>(data_[i]) << (8 * i);
  return static_cast<pid_t>(value);
}

// Zeroes only the pid bytes; the text stays in place.
void SharedBuffer::ClearHolder() { std::memset(data_, 0, kPidSize); }

bool SharedBuffer::Unlinked() const { return FileUnlinked(fd_.Get()); }

// Removes only the names: a process that already holds a descriptor or mapping keeps using its
// object, and FileUnlinked lets it notice.
void UnlinkObjects(const Names& names) {
  ::shm_unlink(names.buffer.c_str());
  ::sem_unlink(names.bufferReady.c_str());
  ::sem_unlink(names.dataReady.c_str());
}

UniqueFd OpenLockFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kSharedMode));
  if (fd) ::fchmod(fd.Get(), kSharedMode);   // fails harmlessly on another user's file
  return fd;
}

UniqueFd OpenOwnerLockForProbe(const Names& names) {
  UniqueFd fd = OpenLockFile(names.ownerLock);
  if (!fd) fd = UniqueFd(::open(names.ownerLock.c_str(), O_RDONLY | O_CLOEXEC));   // another user's file
  return fd;
}

bool CapturerPresent(int ownerLockFd) {
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  // A read-lock probe reports any write lock that conflicts with it; a failing fcntl counts as no
  // capturer.
  if (::fcntl(ownerLockFd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool FileUnlinked(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

UniqueFd TryTakeOwnerLock(const Names& names, bool* heldByAnother) {
  if (heldByAnother != nullptr) *heldByAnother = false;
  UniqueFd fd = OpenLockFile(names.ownerLock);
  if (!fd) return fd;
  struct flock lock {};
  // l_start and l_len stay zero from the value-initialization, so the lock covers the whole file.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd.Get(), F_OFD_SETLK, &lock) != 0) {
    // Only EAGAIN or EACCES mean a conflicting lock; any other error leaves *heldByAnother false.
    if (heldByAnother != nullptr) *heldByAnother = errno == EAGAIN || errno == EACCES;
    return UniqueFd();
  }
  return fd;
}

bool LockUntil(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // flock has no timeout, so non-blocking attempts are repeated every millisecond; EINTR is
    // retried like a busy lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    // The deadline is checked only after a failed attempt, so a deadline already past still gets
    // one try.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace ostrane::debug_channel
