#pragma once

// Writes a new ".QUE" file so that it appears complete or not at all.
//
// The text is written to an unnamed file in the queue directory (O_TMPFILE; a
// hidden temporary name where the file system lacks it), flushed, and only then
// linked under its final name "%08X.QUE". The link fails when that name exists,
// so a number that already names a queue file (a reset or wrapped counter) is
// never overwritten: the next number is taken instead. A number whose ".EUQ"
// exists is skipped the same way, and so is one of a pending file (".PND", a
// copy of a message not yet acknowledged). A pending file becomes queue work
// through PromotePendingFiles. The directory is flushed before the number is
// handed out.

#include "smtp/queue/QueueFile.h"
#include "smtp/queue/QueueStatus.h"
#include "mailstore/FileHandle.h"

#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrane {

class QueueFileWriter {
 public:
  explicit QueueFileWriter(std::string_view queueDir);
  // Discards a file that was not committed.
  ~QueueFileWriter();
  QueueFileWriter(const QueueFileWriter&) = delete;
  QueueFileWriter& operator=(const QueueFileWriter&) = delete;

  // Opens the file to write; kIo (with errno) on failure.
  QueueStatus Begin();
  // Append bytes / a line and its CR LF; false once any write failed.
  bool Write(std::string_view bytes);
  bool WriteLine(std::string_view line);
  // Appends the file at `path` from byte `offset` on; kSourceUnreadable or kIo.
  QueueStatus CopyFile(const std::string& path, std::int64_t offset = 0);

  // Flushes the file and names it with the next free queue number and the
  // extension of `kind` (kFresh or kPending). kCounter when no number can be
  // issued, kNoFreeNumber after 1000 numbers in use, kIo.
  QueueNumberResult Commit(QueueFileKind kind = QueueFileKind::kFresh);

 private:
  bool Flush();
  void Discard();

  std::string dir_;
  FileHandle file_;
  std::string tempPath_;  // empty while the file has no name
  std::string pending_;   // written bytes not yet handed to the file
  QueueStatus failure_;
};

// Queues the spool file at `spoolPath` as a new ".QUE" (or `kind`) file (an exact copy).
QueueNumberResult QueueSpoolFile(std::string_view queueDir, const std::string& spoolPath,
                                 QueueFileKind kind = QueueFileKind::kFresh);
// Writes a new ".QUE" (or `kind`) file of `headLines` (lines 1 to 5) and
// `bodyLines`, each followed by CR LF; the lines are written as given.
QueueNumberResult WriteQueueFile(std::string_view queueDir, const std::vector<std::string>& headLines,
                                 const std::vector<std::string>& bodyLines,
                                 QueueFileKind kind = QueueFileKind::kFresh);
// Renames the pending files of `numbers` to their ".QUE" names and flushes
// the directory: they are queue work from then on. kIo (nothing renamed
// after the first failure) when that fails.
QueueStatus PromotePendingFiles(std::string_view queueDir, const std::vector<std::uint32_t>& numbers);
// Removes every pending file of `queueDir`: at start, each is a copy of a
// message a stopped run never acknowledged, whose sender sends it again.
void RemovePendingFiles(std::string_view queueDir);

}  // namespace ostrane
