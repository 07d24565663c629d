/*
 * Take clears the view, takes the shared lock and, when an interrupted rewrite was left behind,
 * moves to the exclusive lock to finish it and back to shared before reading. It then opens the
 * index and the text, reads every index record against the text's length, and keeps the records,
 * the last id and the open text handle. ReadMessage and OpenMessage read through that kept handle
 * at each record's offsets, so they work after Take has returned.
 */
#include "mailstore/MailboxSnapshot.h"

#include "platform/base/RegularFile.h"

#include "mailstore/MailIndexFile.h"
#include "mailstore/MailboxRecovery.h"

#include <cerrno>
#include <fcntl.h>

namespace ostrane {
namespace {

StoreStatus IoFailure() { return StoreStatus::Fail(StoreError::kIo, errno); }

// Opens `path` for reading; a missing file leaves `file` closed.
bool OpenIfPresent(const std::string& path, FileHandle& file) {
  file.Reset(OpenRegularFileForReading(path));
  return file || errno == ENOENT;
}

}  // namespace

StoreStatus MailboxSnapshot::Take(const MailboxFile& mailbox, const LockWait& wait) {
  // Clearing first means a failed Take leaves an empty view, never the one an earlier Take read.
  records_.clear();
  lastId_ = 0;
  text_.Reset();

  MailboxLock lock;
  StoreStatus status = lock.Acquire(mailbox, MailboxLock::Mode::kShared, wait);
  if (!status.ok()) return status;
  if (HasUnfinishedRewrite(mailbox)) {
    // Only a crash leaves these behind (a live rewrite holds the lock
    // exclusively); finish or undo it before reading.
    status = lock.Acquire(mailbox, MailboxLock::Mode::kExclusive, wait);
    if (!status.ok()) return status;
    status = FinishInterruptedRewrite(mailbox);
    if (!status.ok()) return status;
    status = lock.Downgrade();
    if (!status.ok()) return status;
  }

  FileHandle index;
  if (!OpenIfPresent(mailbox.IndexPath(), index) || !OpenIfPresent(mailbox.TextPath(), text_)) {
    return IoFailure();
  }
  std::int64_t textLength = text_ ? FileLength(text_.Get()) : 0;
  if (textLength < 0) return IoFailure();
  // With no index the mailbox reads as empty, whether or not a text file exists.
  if (!index) return StoreStatus::Ok();

  MailIndexState state;
  if (!MailIndexFile::ReadAll(index.Get(), textLength, state)) return IoFailure();
  if (state.condition == IndexCondition::kDamaged) return StoreStatus::Fail(StoreError::kDamaged);
  records_ = std::move(state.records);
  lastId_ = state.lastId;
  return StoreStatus::Ok();
}

const MailIndexRecord* MailboxSnapshot::Find(std::int32_t number) const {
  if (number < 1 || number > Count()) return nullptr;
  return &records_[static_cast<std::size_t>(number - 1)];
}

StoreStatus MailboxSnapshot::ReadMessage(std::int32_t number, std::string& text) const {
  text.clear();
  const MailIndexRecord* record = Find(number);
  if (record == nullptr) return StoreStatus::Fail(StoreError::kNoSuchMessage);
  text.resize(static_cast<std::size_t>(record->size));
  std::int64_t got = ReadAllAt(text_.Get(), text.data(), text.size(), record->StartOffset());
  if (got != record->size) {
    // A short read leaves errno unset, so it is reported as EIO; only a failed read (negative
    // count) passes errno on.
    int error = got < 0 ? errno : EIO;
    text.clear();
    return StoreStatus::Fail(StoreError::kIo, error);
  }
  return StoreStatus::Ok();
}

StoreStatus MailboxSnapshot::OpenMessage(std::int32_t number, MailFileReader& reader) const {
  const MailIndexRecord* record = Find(number);
  if (record == nullptr) return StoreStatus::Fail(StoreError::kNoSuchMessage);
  // The reader gets its own close-on-exec descriptor, so closing it leaves text_ open and it stays
  // usable after the snapshot is gone.
  FileHandle copy(::fcntl(text_.Get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) return IoFailure();
  reader.Attach(std::move(copy), record->StartOffset(), record->endOffset);
  return StoreStatus::Ok();
}

}  // namespace ostrane
