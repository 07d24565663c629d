#pragma once

// The outcome of a queue file operation.

#include <cstdint>

namespace ostrane {

enum class QueueError {
  kNone,
  // The counter INDEX.DAT cannot be read or written; no number was issued.
  kCounter,
  // A queue file cannot be written or put in place (`sysError` holds errno).
  kIo,
  // The file to copy or to build from cannot be read.
  kSourceUnreadable,
  // Every number tried already names a queue file.
  kNoFreeNumber,
};

struct QueueStatus {
  QueueError error = QueueError::kNone;
  int sysError = 0;

  bool ok() const { return error == QueueError::kNone; }
  static QueueStatus Ok() { return {}; }
  static QueueStatus Fail(QueueError error, int sysError = 0) { return {error, sysError}; }
};

struct QueueNumberResult {
  QueueStatus status;
  std::uint32_t number = 0;  // on success
};

}  // namespace ostrane
