/*
 * Builds queue files in the queue directory so that each one shows up under its name only when it
 * is complete. A QueueFileWriter buffers the bytes from Write, WriteLine and CopyFile in memory
 * and hands them to an unnamed or hidden temporary file. On Commit it syncs the data, draws
 * numbers from the counter until one is free across the file kinds, links the file under that
 * number, then syncs the directory. The free functions wrap one writer for a whole copy or a list
 * of lines, and rename or remove pending files by number.
 */
#include "smtp/queue/QueueFileWriter.h"

#include "smtp/queue/QueueCounterFile.h"
#include "smtp/queue/QueueFile.h"
#include "mailstore/MailboxFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ostrane {
namespace {

// Write hands the buffer to the file once it holds at least this many bytes: eight 8192-byte
// pieces reach 65536 and flush together.
constexpr std::size_t kFlushAt = 64 * 1024;
constexpr int kMostNumbersTried = 1000;

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

QueueFileWriter::QueueFileWriter(std::string_view queueDir) : dir_(DirectoryPath(queueDir)) {}

QueueFileWriter::~QueueFileWriter() { Discard(); }

// Closes the file before removing the hidden name, if there is one. An O_TMPFILE file that was
// never linked has no name and disappears on close. Begin, Commit and the destructor all call
// this, so it must cope with nothing being open.
void QueueFileWriter::Discard() {
  file_.Reset();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  pending_.clear();
}

QueueStatus QueueFileWriter::Begin() {
  Discard();
  // A failure left by a previous file must not block this one.
  failure_ = QueueStatus::Ok();
  // The unnamed file is tried only where /proc/self/fd exists, because Commit names it through
  // that path with linkat.
  if (Exists("/proc/self/fd")) file_.Reset(::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0640));
  // O_TMPFILE fails on file systems that lack it, and the hidden ".queue-" name is used instead.
  // Setting tempPath_ is what later makes Commit use link rather than linkat.
  if (!file_) {
    std::string pattern = dir_ + "/.queue-XXXXXX";
    file_.Reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!file_) return failure_ = QueueStatus::Fail(QueueError::kIo, errno);
    tempPath_ = pattern;
  }
  return failure_;
}

bool QueueFileWriter::Flush() {
  // Once a write has failed, nothing more goes to the file, so the recorded errno stays the first
  // one.
  if (!failure_.ok()) return false;
  if (!file_) {
    failure_ = QueueStatus::Fail(QueueError::kIo, EBADF);
    return false;
  }
  if (!WriteAll(file_.Get(), pending_.data(), pending_.size())) {
    failure_ = QueueStatus::Fail(QueueError::kIo, errno);
    return false;
  }
  pending_.clear();
  return true;
}

bool QueueFileWriter::Write(std::string_view bytes) {
  if (!failure_.ok()) return false;
  pending_.append(bytes);
  // Buffers until kFlushAt is reached; a failed flush makes this call and every later Write return
  // false.
  return pending_.size() < kFlushAt || Flush();
}

bool QueueFileWriter::WriteLine(std::string_view line) { return Write(line) && Write("\r\n"); }

// Buffered bytes are flushed first so the copied bytes land after them. With `offset` at or past
// the source's length, nothing is copied and the call succeeds.
QueueStatus QueueFileWriter::CopyFile(const std::string& path, std::int64_t offset) {
  FileHandle source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) return QueueStatus::Fail(QueueError::kSourceUnreadable, errno);
  std::int64_t length = FileLength(source.Get());
  if (length < 0) return QueueStatus::Fail(QueueError::kSourceUnreadable, errno);
  if (!Flush()) return failure_;
  // The copy goes at the file's current length, which after the flush is where the buffered writes
  // ended.
  std::int64_t at = FileLength(file_.Get());
  if (at < 0 || (length > offset && !CopyBytes(source.Get(), offset, file_.Get(), at, length - offset))) {
    return failure_ = QueueStatus::Fail(QueueError::kIo, errno);
  }
  // Moves the descriptor to the end, whatever CopyBytes did to its offset, so later Writes append
  // after the copied bytes.
  if (::lseek(file_.Get(), 0, SEEK_END) < 0) return failure_ = QueueStatus::Fail(QueueError::kIo, errno);
  return QueueStatus::Ok();
}

QueueNumberResult QueueFileWriter::Commit(QueueFileKind kind) {
  QueueNumberResult result;
  // The data is synced before the file gets any name, so a crash after naming cannot leave the
  // name pointing at unwritten data.
  if (!Flush() || ::fdatasync(file_.Get()) != 0) {
    if (failure_.ok()) failure_ = QueueStatus::Fail(QueueError::kIo, errno);
    result.status = failure_;
    Discard();
    return result;
  }
  const std::string procPath = "/proc/self/fd/" + std::to_string(file_.Get());
  // This is the result reported when all kMostNumbersTried numbers are taken.
  result.status = QueueStatus::Fail(QueueError::kNoFreeNumber);
  for (int tries = 0; tries < kMostNumbersTried; ++tries) {
    QueueNumberResult next = NextQueueNumber(dir_);
    if (!next.status.ok()) {
      result.status = next.status;
      break;
    }
    // An existing .EUQ means the number belongs to a delayed message, so it is skipped.
    if (Exists(QueueFile::PathFor(dir_, next.number, QueueFileKind::kDelayed))) continue;
    // A fresh and a pending file never share a number: a promotion finds its name free.
    const QueueFileKind other = kind == QueueFileKind::kPending ? QueueFileKind::kFresh : QueueFileKind::kPending;
    if (Exists(QueueFile::PathFor(dir_, next.number, other))) continue;
    const std::string target = QueueFile::PathFor(dir_, next.number, kind);
    // An O_TMPFILE file has no name to link from, so it is named through its /proc descriptor
    // path. Either call fails with EEXIST rather than replace an existing file, and that sends the
    // loop on to the next number.
    int linked = tempPath_.empty()
                     ? ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW)
                     : ::link(tempPath_.c_str(), target.c_str());
    if (linked != 0) {
      if (errno == EEXIST) continue;
      result.status = QueueStatus::Fail(QueueError::kIo, errno);
      break;
    }
    // Closing the file and dropping the hidden name leaves the file under `target` untouched.
    Discard();
    // The new directory entry is synced before the number is returned. If the sync fails, the name
    // is removed so that no unreported queue file remains.
    if (!SyncDirectory(dir_)) {
      result.status = QueueStatus::Fail(QueueError::kIo, errno);
      ::unlink(target.c_str());
      return result;
    }
    result.status = QueueStatus::Ok();
    result.number = next.number;
    return result;
  }
  // Reached when the tries run out or a counter or link error breaks the loop; the unnamed or
  // hidden file is discarded.
  Discard();
  return result;
}

// Begin, then CopyFile from offset 0, so the queue file equals the spool file byte for byte. On
// any failure the writer's destructor discards the file.
QueueNumberResult QueueSpoolFile(std::string_view queueDir, const std::string& spoolPath, QueueFileKind kind) {
  QueueFileWriter writer(queueDir);
  QueueNumberResult result;
  result.status = writer.Begin();
  if (result.status.ok()) result.status = writer.CopyFile(spoolPath);
  if (!result.status.ok()) return result;
  return writer.Commit(kind);
}

// An empty list returns at once, without a directory sync. The loop stops at the first number that
// fails, and the numbers before it stay renamed.
QueueStatus PromotePendingFiles(std::string_view queueDir, const std::vector<std::uint32_t>& numbers) {
  if (numbers.empty()) return QueueStatus::Ok();
  for (std::uint32_t number : numbers) {
    const std::string pending = QueueFile::PathFor(queueDir, number, QueueFileKind::kPending);
    const std::string fresh = QueueFile::PathFor(queueDir, number, QueueFileKind::kFresh);
    // RENAME_NOREPLACE fails with EEXIST when a .QUE of that number already exists, which ends the
    // loop with kIo.
    if (::renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, fresh.c_str(), RENAME_NOREPLACE) == 0) continue;
    // A file system without that rename: a second name, then the first one goes.
    if ((errno != EINVAL && errno != ENOSYS) || ::link(pending.c_str(), fresh.c_str()) != 0) {
      return QueueStatus::Fail(QueueError::kIo, errno);
    }
    ::unlink(pending.c_str());
  }
  // One directory sync covers all the renames.
  if (!SyncDirectory(DirectoryPath(queueDir))) return QueueStatus::Fail(QueueError::kIo, errno);
  return QueueStatus::Ok();
}

void RemovePendingFiles(std::string_view queueDir) {
  std::vector<std::uint32_t> numbers;
  // A directory that cannot be listed, or files that cannot be removed, are not reported.
  QueueFile::List(queueDir, QueueFileKind::kPending, numbers);
  for (std::uint32_t number : numbers) ::unlink(QueueFile::PathFor(queueDir, number, QueueFileKind::kPending).c_str());
}

QueueNumberResult WriteQueueFile(std::string_view queueDir, const std::vector<std::string>& headLines,
                                 const std::vector<std::string>& bodyLines, QueueFileKind kind) {
  QueueFileWriter writer(queueDir);
  QueueNumberResult result;
  result.status = writer.Begin();
  if (!result.status.ok()) return result;
  // WriteLine results are not checked here: a failed write stays in failure_, and Commit returns
  // it through Flush.
  for (const std::string& line : headLines) writer.WriteLine(line);
  for (const std::string& line : bodyLines) writer.WriteLine(line);
  return writer.Commit(kind);
}

}  // namespace ostrane
