#include "mailstore/StoreStatus.h"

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
  return "unknown error";
}

}  // namespace ostrane
