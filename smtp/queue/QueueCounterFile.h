#pragma once

// The queue counter "INDEX.DAT" in the queue directory: exactly 4 bytes, the
// last queue number issued, 32-bit little-endian.
//
// Taking a number holds a process-wide lock and an exclusive lock on the queue
// directory (flock), so neither two threads nor two processes get the same
// number. No counter file: the number is 1; a file shorter than 4 bytes counts
// as holding 1; after 0xFFFFFFFF comes 1 again. The new value is written to a
// temporary file, flushed and renamed over INDEX.DAT, so a crash never leaves a
// torn counter. A counter that cannot be read or written issues no number.

#include "smtp/queue/QueueStatus.h"

#include <string>
#include <string_view>

namespace ostrane {

class QueueCounterFile {
 public:
  static constexpr const char* kFileName = "INDEX.DAT";
  // The temporary file the new value is written to before it is renamed.
  static constexpr const char* kNewFileName = "INDEX.NEW";

  explicit QueueCounterFile(std::string_view queueDir);

  // Issues the next queue number; kCounter (with errno) on failure.
  QueueNumberResult Next();

 private:
  std::string dir_;
};

// The next queue number of `queueDir` (QueueCounterFile(queueDir).Next()).
QueueNumberResult NextQueueNumber(std::string_view queueDir);

}  // namespace ostrane
