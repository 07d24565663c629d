#pragma once

// Building the ".EUQ" file of a queue number: the queue file being delivered
// with its recipients line (line 3) replaced by the recipients that failed for
// now, joined by "," (the old line kept when there are none); every other line
// copied unchanged. Lines are taken whole whatever their length. The result is
// written to "%08X.PMT", flushed, and renamed over "%08X.EUQ", so an old .EUQ is
// replaced at once and a partial one is never seen.

#include "smtp/queue/QueueFile.h"
#include "smtp/queue/QueueStatus.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

// `source` says which file of `number` is being delivered (its .QUE or its
// .EUQ). kSourceUnreadable when it cannot be read, kIo (with errno) when the
// .PMT cannot be written or renamed; then no .PMT is left behind.
QueueStatus BuildEuqFile(std::string_view queueDir, std::uint32_t number, QueueFileKind source,
                         const std::vector<std::string>& stillFailing);

}  // namespace ostrane
