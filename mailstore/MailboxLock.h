#pragma once

// The one lock of a mailbox: an open-file-description lock on "<user>.lck".
// Appenders and the rewrite take it exclusive; readers take it shared while they
// read the index and open the text. Being tied to an open file description, it
// works between threads of one process as between processes, and the kernel
// drops it when its holder dies.

#include "mailstore/FileHandle.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/StoreStatus.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace ostrane {

// How long to keep trying for a lock held by someone else. Tries are spaced by
// pauses that start at 1 ms and double up to `longestPause`; waiting stops once
// the pauses add up to `limit` (0: a single try).
struct LockWait {
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  std::chrono::milliseconds limit{0};
  std::chrono::milliseconds longestPause{50};
  Sleeper sleep;  // empty: the calling thread sleeps
  // When set (the server stops), a wait ends at once as busy.
  const std::atomic<bool>* stop = nullptr;

  static LockWait Once() { return {}; }
  static LockWait UpTo(std::chrono::milliseconds limit) { return {limit, std::chrono::milliseconds(50), {}}; }
};

class MailboxLock {
 public:
  enum class Mode { kShared, kExclusive };

  MailboxLock() = default;
  MailboxLock(MailboxLock&&) noexcept = default;
  MailboxLock& operator=(MailboxLock&&) noexcept = default;

  // Takes the lock of `mailbox` (creating the lock file when missing). kBusy
  // when it stayed taken for the whole wait, kIo when the lock file cannot be
  // opened (for example a missing domain directory).
  StoreStatus Acquire(const MailboxFile& mailbox, Mode mode, const LockWait& wait);
  // The maildrop lock of `mailbox`, exclusive: held by one POP3 session at a
  // time, beside the mailbox lock, so appends go on while a session holds it.
  StoreStatus AcquireMaildrop(const MailboxFile& mailbox, const LockWait& wait);
  // Turns a held exclusive lock into a shared one without letting it go.
  StoreStatus Downgrade();
  void Release() { file_.Reset(); }
  bool Held() const { return static_cast<bool>(file_); }

 private:
  StoreStatus AcquireFile(const std::string& path, Mode mode, const LockWait& wait);

  FileHandle file_;
};

}  // namespace ostrane
