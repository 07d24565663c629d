/*
 * Takes a mailbox's lock or maildrop lock as an open-file-description write or read lock on a
 * whole file, retrying non-blocking tries with doubling pauses within a LockWait. Acquire and
 * AcquireMaildrop both go through AcquireFile, and the lock lasts as long as `file_` keeps its
 * descriptor open.
 */
#include "mailstore/MailboxLock.h"

#include "platform/base/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <thread>

namespace ostrane {
namespace {

// 0 when taken, EAGAIN when someone else holds it, another errno on failure.
int TryLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  // A length of 0 covers the whole file, however long it grows.
  lock.l_len = 0;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno == EINTR) continue;
    // A conflicting lock is reported as EACCES or EAGAIN; both become EAGAIN so the caller tests
    // one busy code.
    return errno == EACCES ? EAGAIN : errno;
  }
}

}  // namespace

StoreStatus MailboxLock::Acquire(const MailboxFile& mailbox, Mode mode, const LockWait& wait) {
  return AcquireFile(mailbox.LockPath(), mode, wait);
}

StoreStatus MailboxLock::AcquireMaildrop(const MailboxFile& mailbox, const LockWait& wait) {
  return AcquireFile(mailbox.MaildropLockPath(), Mode::kExclusive, wait);
}

StoreStatus MailboxLock::AcquireFile(const std::string& path, Mode mode, const LockWait& wait) {
  // Any lock held before is let go first, so a failed attempt leaves nothing held.
  Release();
  FileHandle file(OpenRegularFile(path, O_RDWR | O_CREAT, LinkHandling::kFollow, 0660));
  if (!file) return StoreStatus::Fail(StoreError::kIo, errno);
  const short type = mode == Mode::kExclusive ? F_WRLCK : F_RDLCK;
  std::chrono::milliseconds waited{0};
  std::chrono::milliseconds pause{1};
  for (;;) {
    int result = TryLock(file.Get(), type);
    if (result == 0) break;
    if (result != EAGAIN) return StoreStatus::Fail(StoreError::kIo, result);
    if (waited >= wait.limit || (wait.stop && wait.stop->load())) return StoreStatus::Fail(StoreError::kBusy);
    // With longestPause 50 and limit 100, pauses run 1, 2, 4, 8, 16, 32 (63 ms), then 37 so the
    // total reaches exactly 100; the floor of 1 ms keeps a zero longestPause from spinning.
    std::chrono::milliseconds step = std::min({pause, wait.longestPause, wait.limit - waited});
    step = std::max(step, std::chrono::milliseconds(1));
    if (wait.sleep) {
      wait.sleep(step);
    } else {
      std::this_thread::sleep_for(step);
    }
    waited += step;
    // Pauses double up to the longest one; past it they stay there (and the
    // value never grows without bound over a long wait).
    pause = std::min(pause * 2, std::max(wait.longestPause, std::chrono::milliseconds(1)));
  }
  file_ = std::move(file);
  return StoreStatus::Ok();
}

StoreStatus MailboxLock::Downgrade() {
  if (!file_) return StoreStatus::Fail(StoreError::kIo, EBADF);
  // Setting a read lock over the held write lock converts it in one step, so no other holder can
  // take it in between.
  int result = TryLock(file_.Get(), F_RDLCK);
  if (result != 0) return StoreStatus::Fail(StoreError::kIo, result);
  return StoreStatus::Ok();
}

}  // namespace ostrane
