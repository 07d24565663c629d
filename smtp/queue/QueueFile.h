#pragma once

// Names of the files in the queue directory: the queue number as eight
// upper-case hexadecimal digits with ".QUE" (a fresh message to relay), ".EUQ"
// (the same message for recipients that failed for now), ".PMT" (an .EUQ being
// built) or ".PND" (a copy of a message not yet acknowledged: renamed to .QUE
// once the message is taken, removed when it is not, and a leftover of a run
// that ended before its answer is removed at start).
//
// A queue file is text of CR LF lines: 1 the receiving interface address as an
// unsigned decimal number, 2 the envelope sender ("<>" when empty), 3 the
// recipients still to serve joined by ",", 4 "From ???@??? " and the date, 5 a
// Received line, then the message as received. Its modification time is the
// time the message was queued: rewrites of the file keep it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

enum class QueueFileKind { kFresh, kDelayed, kTemporary, kPending };

class QueueFile {
 public:
  static const char* Extension(QueueFileKind kind);
  // "%08X" of the number and the kind's extension: "00000100.QUE".
  static std::string Name(std::uint32_t number, QueueFileKind kind);
  // The file's path in `queueDir` (trailing '/' and '\\' of the directory dropped).
  static std::string PathFor(std::string_view queueDir, std::uint32_t number, QueueFileKind kind);
  // The number of a file name: the hexadecimal digits before its first '.';
  // nothing when they are missing, more than eight, or not hexadecimal.
  static std::optional<std::uint32_t> NumberFromName(std::string_view fileName);
  // The numbers of the files of `kind` in `queueDir`, ascending; false (errno
  // set) when the directory cannot be listed.
  static bool List(std::string_view queueDir, QueueFileKind kind, std::vector<std::uint32_t>& numbers);
};

}  // namespace ostrane
