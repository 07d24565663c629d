/*
 * Appends one message to a mailbox. MessageSource::Open finds where the message bytes are.
 * AppendToOpened writes the text at the end the index describes and flushes it, then writes the
 * record and counter and flushes those. When a step fails, Undo puts both files back to the state
 * held in box.state. TakeBackAppend does the same for callers that use the halves, and
 * AppendMessage opens the source, then the locked mailbox, then appends.
 */
#include "mailstore/MailboxAppend.h"

#include "mailstore/MailFileReader.h"
#include "mailstore/MailIndexFile.h"
#include "mailstore/MailboxRecovery.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace ostrane {
namespace {

// Every index field is a signed 32-bit value, so counts, offsets, sizes and ids must all stay
// within this.
constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();

// Puts the files back as `before` describes them, after a failed append.
void Undo(const OpenedMailbox& box, bool indexTouched) {
  // errno is saved so the caller reports the cause of the failure, not a result of the cleanup.
  int saved = errno;
  // Only an index that was written to needs its counter put back; Repair writes it from box.state,
  // the index before the append. The text is then cut back to its old end.
  if (indexTouched) (void)MailIndexFile::Repair(box.index.Get(), box.state);
  if (::ftruncate(box.text.Get(), box.state.TextEnd()) == 0) (void)::fdatasync(box.text.Get());
  errno = saved;
}

}  // namespace

StoreStatus MessageSource::Open(Opened& opened) const {
  opened = Opened{};
  // An in-memory source has no file; its length is the size of the view, at offset 0.
  if (path_.empty() && fd_ < 0) {
    opened.length = static_cast<std::int64_t>(bytes_.size());
    return StoreStatus::Ok();
  }
  // A caller's descriptor is duplicated, so closing `opened.file` leaves the caller's own
  // descriptor open.
  opened.file.Reset(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!opened.file) return StoreStatus::Fail(StoreError::kSourceUnreadable, errno);
  MailFileReader reader;
  // The reader closes the handle it is given, so it gets its own duplicate and `opened.file` stays
  // open.
  reader.Attach(FileHandle(::fcntl(opened.file.Get(), F_DUPFD_CLOEXEC, 0)), 0, std::numeric_limits<std::int64_t>::max());
  if (!reader.IsOpen()) return StoreStatus::Fail(StoreError::kSourceUnreadable, errno);
  std::string line;
  // Skips firstLine_ - 1 whole lines; firstLine 4 skips three. An empty line means the end was
  // hit, so the loop stops.
  for (int skipped = 1; skipped < firstLine_ && reader.ReadLine(line, MailFileReader::kWholeLine);) {
    if (line.empty()) break;
    ++skipped;
  }
  if (reader.Failed()) return StoreStatus::Fail(StoreError::kSourceUnreadable, EIO);
  std::int64_t length = FileLength(opened.file.Get());
  if (length < 0) return StoreStatus::Fail(StoreError::kSourceUnreadable, errno);
  // A file with fewer lines than skipped leaves the offset at its end, so the length is 0.
  opened.offset = reader.Position();
  opened.length = length > opened.offset ? length - opened.offset : 0;
  return StoreStatus::Ok();
}

bool MessageSource::WriteTo(const Opened& opened, int fd, std::int64_t at) const {
  if (path_.empty() && fd_ < 0) return WriteAllAt(fd, bytes_.data(), bytes_.size(), at);
  return CopyBytes(opened.file.Get(), opened.offset, fd, at, opened.length);
}

StoreStatus WriteTextToOpened(const OpenedMailbox& box, const MessageSource& message,
                              const MessageSource::Opened& source, MailIndexRecord& record) {
  return WriteTextAfter(box.text.Get(), box.state, message, source, record);
}

StoreStatus WriteTextAfter(int textFd, const MailIndexState& before, const MessageSource& message,
                           const MessageSource::Opened& source, MailIndexRecord& record) {
  // Everything is checked before any byte is written: a text end of 2147483000 plus a 1000-byte
  // message would pass the 32-bit limit, so this returns kTooLarge and leaves nothing to undo.
  if (source.length > kMost || before.TextEnd() + source.length > kMost || before.count >= kMost ||
      before.lastId >= kMost) {
    return StoreStatus::Fail(StoreError::kTooLarge);
  }
  record = MailIndexRecord{};
  record.number = before.count + 1;
  record.size = static_cast<std::int32_t>(source.length);
  record.endOffset = static_cast<std::int32_t>(before.TextEnd() + source.length);
  record.id = before.lastId + 1;
  // The text goes at the end the index describes, not at the file's current length.
  if (!message.WriteTo(source, textFd, before.TextEnd())) return StoreStatus::Fail(StoreError::kIo, errno);
  return StoreStatus::Ok();
}

StoreStatus WriteRecordToOpened(const OpenedMailbox& box, const MailIndexRecord& record) {
  if (!MailIndexFile::Append(box.index.Get(), box.state, record)) return StoreStatus::Fail(StoreError::kIo, errno);
  return StoreStatus::Ok();
}

StoreStatus AppendToOpened(const OpenedMailbox& box, const MessageSource& message,
                           const MessageSource::Opened& source, MailIndexRecord& record) {
  StoreStatus status = WriteTextToOpened(box, message, source, record);
  // kTooLarge is returned before any write, so nothing needs to be taken back.
  if (status.error == StoreError::kTooLarge) return status;
  // The index has not been touched yet, so only the text is cut back.
  if (!status.ok() || ::fdatasync(box.text.Get()) != 0) {
    if (status.ok()) status = StoreStatus::Fail(StoreError::kIo, errno);
    Undo(box, false);
    return status;
  }
  status = WriteRecordToOpened(box, record);
  // The index may now hold a partial record or counter, so it is repaired as well as the text.
  if (!status.ok() || ::fdatasync(box.index.Get()) != 0) {
    if (status.ok()) status = StoreStatus::Fail(StoreError::kIo, errno);
    Undo(box, true);
    return status;
  }
  return StoreStatus::Ok();
}

bool TakeBackAppend(const OpenedMailbox& box) {
  const MailIndexState& before = box.state;
  // An index that was empty before goes back to empty, not to a bare counter.
  const bool indexBack = before.fileLength == 0
                             ? ::ftruncate(box.index.Get(), 0) == 0 && ::fdatasync(box.index.Get()) == 0
                             : MailIndexFile::Repair(box.index.Get(), before);
  // The text is cut back even when the index could not be.
  const bool textBack = ::ftruncate(box.text.Get(), before.TextEnd()) == 0 && ::fdatasync(box.text.Get()) == 0;
  return indexBack && textBack;
}

AppendResult AppendMessage(const MailboxFile& mailbox, const MessageSource& message, const LockWait& wait) {
  AppendResult result;
  MessageSource::Opened source;
  result.status = message.Open(source);
  if (!result.status.ok()) return result;

  OpenedMailbox box;
  // The source is opened before the mailbox lock is taken; if it fails, the mailbox is never
  // touched.
  result.status = OpenMailboxForChange(mailbox, wait, OpenForChange{}, box);
  if (!result.status.ok()) return result;
  result.status = AppendToOpened(box, message, source, result.record);
  // On failure the record is cleared, so no record that was never committed is handed back.
  if (!result.status.ok()) result.record = MailIndexRecord{};
  return result;
}

}  // namespace ostrane
