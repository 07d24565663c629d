/*
 * Gives each StoreError a short name for trace lines and sorts failures into those worth retrying
 * and those that stay. kBusy is always retried; kIo and kSourceUnreadable go by their errno, and
 * every other error is final.
 */
#include "mailstore/StoreStatus.h"

#include <cerrno>

namespace ostrane {

const char* StoreErrorName(StoreError error) {
  switch (error) {
    case StoreError::kNone: return "no error";
    case StoreError::kInvalidName: return "invalid account name";
    case StoreError::kBusy: return "mailbox busy";
    case StoreError::kIo: return "file error";
    case StoreError::kSourceUnreadable: return "message unreadable";
    case StoreError::kDamaged: return "mailbox index damaged";
    case StoreError::kTooLarge: return "mailbox full";
    case StoreError::kNoSuchMessage: return "no such message";
    case StoreError::kInterrupted: return "interrupted";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer.
  return "unknown error";
}

bool IsTemporaryError(int sysError) {
  switch (sysError) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EAGAIN:
    case EINTR:
      return true;
    default:
      return false;
  }
}

bool IsTemporary(const StoreStatus& status) {
  switch (status.error) {
    case StoreError::kBusy:
      return true;
    case StoreError::kIo:
      // The mailbox is created when missing, so a path that is not there is
      // its directory: a domain directory the administrator may make again.
      return IsTemporaryError(status.sysError) || status.sysError == ENOENT || status.sysError == ENOTDIR;
    case StoreError::kSourceUnreadable:
      // The unreadable message is not the mailbox, so a missing path here (ENOENT) counts as
      // permanent.
      return IsTemporaryError(status.sysError);
    default:
      return false;
  }
}

}  // namespace ostrane
