/*
 * Produces a queue file's replacement with its third line swapped for a new recipient list,
 * serving both the .EUQ build and the in-place rewrite. WriteReplacingRecipients opens the source,
 * writes the copy to the number's .PMT, gives it the source's times, flushes it and renames it
 * over the target, then syncs the directory. CopyReplacingRecipients does the text copy in
 * between. A failure after the .PMT is opened, up to and including the rename, removes it.
 */
#include "smtp/queue/DelayedQueueFile.h"

#include "mailstore/FileHandle.h"
#include "mailstore/MailFileReader.h"
#include "mailstore/MailboxFile.h"
#include "smtp/address/MailAddress.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrane {
namespace {

// Writes the .EUQ text from `reader` into `fd`.
bool CopyReplacingRecipients(MailFileReader& reader, int fd, const std::vector<std::string>& stillFailing) {
  std::string out;
  std::string line;
  for (int number = 1; number <= 3; ++number) {
    if (!reader.ReadLine(line, MailFileReader::kWholeLine)) line.clear();
    if (number == 3 && !stillFailing.empty()) {
      out += JoinAddressList(stillFailing) + "\r\n";
    } else {
      out += line;
    }
    // An empty read before the third line ends the header copy early, so a one-line file gets no
    // recipients line added, while a two-line file still gets the list as its third line.
    if (line.empty() && number < 3) break;
  }
  if (!WriteAll(fd, out.data(), out.size())) return false;
  char buffer[64 * 1024];
  std::size_t got = 0;
  // The rest of the file is copied in 64 KiB chunks until Read reports no more.
  while (reader.Read(buffer, sizeof buffer, got)) {
    if (!WriteAll(fd, buffer, got)) return false;
  }
  // A read error also ends the loop; errno is set here so the caller reports an I/O error rather
  // than a stale value.
  if (reader.Failed()) {
    errno = EIO;
    return false;
  }
  return true;
}

// Writes the file of `source` with its recipients line replaced into the .PMT
// and renames that over the file of `target`.
QueueStatus WriteReplacingRecipients(std::string_view queueDir, std::uint32_t number, QueueFileKind source,
                                     QueueFileKind target, const std::vector<std::string>& recipients) {
  const std::string sourcePath = QueueFile::PathFor(queueDir, number, source);
  MailFileReader reader;
  if (!reader.Open(sourcePath)) {
    return QueueStatus::Fail(QueueError::kSourceUnreadable, errno);
  }
  struct stat sourceInfo {};
  if (::stat(sourcePath.c_str(), &sourceInfo) != 0) return QueueStatus::Fail(QueueError::kSourceUnreadable, errno);
  const std::string temporary = QueueFile::PathFor(queueDir, number, QueueFileKind::kTemporary);
  const std::string replaced = QueueFile::PathFor(queueDir, number, target);
  // O_TRUNC discards any .PMT left from an earlier attempt on this number.
  FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
  if (!file) return QueueStatus::Fail(QueueError::kIo, errno);
  // The file keeps the time the message was queued, which its age is
  // counted from.
  const timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  if (!CopyReplacingRecipients(reader, file.Get(), recipients) || ::futimens(file.Get(), times) != 0 ||
      ::fdatasync(file.Get()) != 0 ||
      std::rename(temporary.c_str(), replaced.c_str()) != 0) {
    // errno is saved first because unlink may overwrite it.
    int error = errno;
    ::unlink(temporary.c_str());
    return QueueStatus::Fail(QueueError::kIo, error);
  }
  // Syncing the directory makes the rename durable; if this fails the target has already been
  // replaced, yet kIo is still returned.
  if (!SyncDirectory(DirectoryOf(replaced))) return QueueStatus::Fail(QueueError::kIo, errno);
  return QueueStatus::Ok();
}

}  // namespace

// With `source` also kDelayed, the .EUQ is rebuilt over itself.
QueueStatus BuildEuqFile(std::string_view queueDir, std::uint32_t number, QueueFileKind source,
                         const std::vector<std::string>& stillFailing) {
  return WriteReplacingRecipients(queueDir, number, source, QueueFileKind::kDelayed, stillFailing);
}

QueueStatus RewriteRecipients(std::string_view queueDir, std::uint32_t number, QueueFileKind kind,
                              const std::vector<std::string>& remaining) {
  return WriteReplacingRecipients(queueDir, number, kind, kind, remaining);
}

}  // namespace ostrane
