#pragma once

// Building the ".EUQ" file of a queue number, and rewriting a queue file's
// recipients line. The ".EUQ" is the queue file being delivered
// with its recipients line (line 3) replaced by the recipients that failed for
// now, joined by "," (the old line kept when there are none); every other line
// copied unchanged. Lines are taken whole whatever their length. The result is
// written to "%08X.PMT", flushed, and renamed over "%08X.EUQ", so an old .EUQ is
// replaced at once and a partial one is never seen. The new file takes the
// modification time of the one it was made from: a queue file's modification
// time stays the time its message was queued, from which the queue counts
// its age.

#include "smtp/queue/QueueFile.h"
#include "smtp/queue/QueueStatus.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

// Rewrites the queue file of `number` and `kind` in place, the same way
// (written to .PMT, flushed, renamed over it), with its recipients line
// replaced by `remaining`, which must not be empty. The queue calls it each
// time a recipient got its final answer, so that a restart after a crash serves
// only the recipients still without one.
QueueStatus RewriteRecipients(std::string_view queueDir, std::uint32_t number, QueueFileKind kind,
                              const std::vector<std::string>& remaining);

// `source` says which file of `number` is being delivered (its .QUE or its
// .EUQ). kSourceUnreadable when it cannot be read, kIo (with errno) when the
// .PMT cannot be written or renamed; then no .PMT is left behind.
QueueStatus BuildEuqFile(std::string_view queueDir, std::uint32_t number, QueueFileKind source,
                         const std::vector<std::string>& stillFailing);

}  // namespace ostrane
