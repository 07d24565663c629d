#pragma once

// The outcome of a mailbox store operation.

namespace ostrane {

enum class StoreError {
  kNone,
  // The account name cannot name a mailbox: empty, ".", "..", or holding '/', '\\' or NUL.
  kInvalidName,
  // The mailbox lock stayed taken by others for the whole wait.
  kBusy,
  // A system call failed; `sysError` holds its errno.
  kIo,
  // The message to append cannot be read (`sysError` holds the errno).
  kSourceUnreadable,
  // The index is damaged before its last record, so it cannot be trusted to
  // append to or rewrite; nothing was changed.
  kDamaged,
  // The message would take the mailbox past what signed 32-bit offsets, sizes,
  // numbers or ids can hold (a permanent "mailbox full" for the caller).
  kTooLarge,
  // No message has the asked number.
  kNoSuchMessage,
  // A step hook stopped a rewrite where a crash could have stopped it (tests only).
  kInterrupted,
};

struct StoreStatus {
  StoreError error = StoreError::kNone;
  int sysError = 0;

  bool ok() const { return error == StoreError::kNone; }
  static StoreStatus Ok() { return {}; }
  static StoreStatus Fail(StoreError error, int sysError = 0) { return {error, sysError}; }
};

// A short English name of the error, for trace lines.
const char* StoreErrorName(StoreError error);

// True when the failure may pass if the operation is tried again later: the
// lock stayed taken, or a system call failed for a full disk or quota, an I/O
// error, a shortage of descriptors or memory, or a missing mailbox directory
// (which may be made again). A damaged index, a name that
// cannot name a mailbox or a mailbox that cannot grow stay as they are.
bool IsTemporary(const StoreStatus& status);
// The same for a system call's errno alone.
bool IsTemporaryError(int sysError);

}  // namespace ostrane
