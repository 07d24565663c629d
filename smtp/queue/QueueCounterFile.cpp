/*
 * Issues queue numbers from a 4-byte counter file in the queue directory. Next takes the
 * in-process mutex first, then an exclusive flock on the directory. It reads the last number and
 * writes its successor through a temporary file renamed over the counter before returning it. The
 * lock lasts until the directory handle closes. A failure at any step issues no number and reports
 * errno through CounterFailure.
 */
#include "smtp/queue/QueueCounterFile.h"

#include "mailstore/FileHandle.h"
#include "mailstore/MailIndexRecord.h"
#include "mailstore/MailboxFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace ostrane {
namespace {

std::mutex& CounterMutex() {
  static std::mutex mutex;
  return mutex;
}

QueueNumberResult CounterFailure() {
  QueueNumberResult result;
  // errno is read here, so this must run straight after the failing call.
  result.status = QueueStatus::Fail(QueueError::kCounter, errno);
  return result;
}

// Reads the last number issued; false (errno set) when the file exists but cannot be read.
bool ReadLastNumber(int dirFd, bool& present, std::uint32_t& last) {
  FileHandle file(::openat(dirFd, QueueCounterFile::kFileName, O_RDONLY | O_CLOEXEC));
  if (!file) {
    present = false;
    // A missing counter is not an error; any other open failure is.
    return errno == ENOENT;
  }
  present = true;
  unsigned char bytes[4];
  std::int64_t got = ReadAllAt(file.Get(), bytes, sizeof bytes, 0);
  if (got < 0) return false;
  // A short file yields 1, so the next number issued is 2.
  last = got < 4 ? 1 : static_cast<std::uint32_t>(DecodeInt32(bytes));
  return true;
}

bool WriteLastNumber(int dirFd, std::uint32_t number) {
  unsigned char bytes[4];
  EncodeInt32(static_cast<std::int32_t>(number), bytes);
  FileHandle file(::openat(dirFd, QueueCounterFile::kNewFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
  bool written = file && WriteAll(file.Get(), bytes, sizeof bytes) && ::fdatasync(file.Get()) == 0 &&
                 ::renameat(dirFd, QueueCounterFile::kNewFileName, dirFd, QueueCounterFile::kFileName) == 0;
  if (!written) {
    int error = errno;
    // Only a temporary that was opened is removed, and errno is restored so the caller reports the
    // first failure.
    if (file) ::unlinkat(dirFd, QueueCounterFile::kNewFileName, 0);
    errno = error;
    return false;
  }
  // The directory is synced so the rename survives a crash; if this fails the new value may
  // already be on disk, and that number is then skipped.
  return ::fsync(dirFd) == 0;
}

}  // namespace

QueueCounterFile::QueueCounterFile(std::string_view queueDir) : dir_(DirectoryPath(queueDir)) {}

QueueNumberResult QueueCounterFile::Next() {
  std::lock_guard<std::mutex> guard(CounterMutex());
  FileHandle dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return CounterFailure();
  while (::flock(dir.Get(), LOCK_EX) != 0) {
    // A signal during the wait retries the lock; any other error gives up.
    if (errno != EINTR) return CounterFailure();
  }
  bool present = false;
  std::uint32_t last = 0;
  if (!ReadLastNumber(dir.Get(), present, last)) return CounterFailure();
  std::uint32_t number = present ? last + 1 : 1;
  // 0xFFFFFFFF + 1 wraps to 0, which is never issued, so counting restarts at 1.
  if (number == 0) number = 1;
  if (!WriteLastNumber(dir.Get(), number)) return CounterFailure();
  QueueNumberResult result;
  result.number = number;
  return result;  // closing `dir` releases the directory lock
}

QueueNumberResult NextQueueNumber(std::string_view queueDir) { return QueueCounterFile(queueDir).Next(); }

}  // namespace ostrane
