#include "mailstore/MailboxRecovery.h"

#include "platform/base/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ostrane {
namespace {

StoreStatus IoFailure() { return StoreStatus::Fail(StoreError::kIo, errno); }

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Removes `path` if present and flushes its directory.
bool RemoveDurably(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    if (errno != ENOENT) return false;
    return true;
  }
  return SyncDirectory(DirectoryOf(path));
}

// Opens `path` for reading and writing; creates it when missing and `create`
// holds (setting `created`). A missing file without `create` leaves `file` closed.
bool OpenMailFile(const std::string& path, bool create, FileHandle& file, bool& created) {
  file.Reset(OpenRegularFile(path, O_RDWR));
  if (file) return true;
  if (errno != ENOENT) return false;
  if (!create) return true;
  file.Reset(OpenRegularFile(path, O_RDWR | O_CREAT, LinkHandling::kFollow, 0660));
  if (!file) return false;
  created = true;
  return true;
}

}  // namespace

bool HasUnfinishedRewrite(const MailboxFile& mailbox) {
  return Exists(mailbox.NewIndexPath()) || Exists(mailbox.NewTextPath());
}

StoreStatus FinishInterruptedRewrite(const MailboxFile& mailbox) {
  if (Exists(mailbox.NewIndexPath())) {
    // Not committed: the old files are whole. The .tad goes first, so that no
    // crash can leave a .tad without its .knl.
    if (!RemoveDurably(mailbox.NewTextPath())) return IoFailure();
    if (!RemoveDurably(mailbox.NewIndexPath())) return IoFailure();
    return StoreStatus::Ok();
  }
  FileHandle newText(OpenRegularFileForReading(mailbox.NewTextPath()));
  if (!newText) return errno == ENOENT ? StoreStatus::Ok() : IoFailure();
  std::int64_t newTextLength = FileLength(newText.Get());
  if (newTextLength < 0) return IoFailure();

  bool belongsToIndex = false;
  FileHandle index(OpenRegularFileForReading(mailbox.IndexPath()));
  if (index) {
    MailIndexState state;
    if (!MailIndexFile::ReadTail(index.Get(), newTextLength, state)) return IoFailure();
    belongsToIndex = state.condition != IndexCondition::kDamaged && state.TextEnd() == newTextLength;
  } else if (errno != ENOENT) {
    return IoFailure();
  }
  if (!belongsToIndex) {
    return RemoveDurably(mailbox.NewTextPath()) ? StoreStatus::Ok() : IoFailure();
  }
  if (std::rename(mailbox.NewTextPath().c_str(), mailbox.TextPath().c_str()) != 0) return IoFailure();
  return SyncDirectory(mailbox.Directory()) ? StoreStatus::Ok() : IoFailure();
}

StoreStatus OpenMailboxForChange(const MailboxFile& mailbox, const LockWait& wait, OpenForChange how,
                                 OpenedMailbox& out) {
  out = OpenedMailbox{};
  StoreStatus status = out.lock.Acquire(mailbox, MailboxLock::Mode::kExclusive, wait);
  if (!status.ok()) return status;
  return OpenLockedMailboxForChange(mailbox, how, out);
}

StoreStatus OpenLockedMailboxForChange(const MailboxFile& mailbox, OpenForChange how, OpenedMailbox& out) {
  out.text.Reset();
  out.index.Reset();
  out.state = MailIndexState{};
  if (HasUnfinishedRewrite(mailbox)) {
    StoreStatus status = FinishInterruptedRewrite(mailbox);
    if (!status.ok()) return status;
  }

  bool created = false;
  if (!OpenMailFile(mailbox.TextPath(), how.createMissing, out.text, created)) return IoFailure();
  if (!OpenMailFile(mailbox.IndexPath(), how.createMissing, out.index, created)) return IoFailure();
  // Only an append creates the files, and it flushes both before it reports
  // the message stored; where that flush keeps the new names the directory
  // needs none of its own (one disk flush less per new mailbox).
  if (created && !FlushKeepsNewName(out.index.Get()) && !SyncDirectory(mailbox.Directory())) return IoFailure();
  out.created = created;

  std::int64_t textLength = out.text ? FileLength(out.text.Get()) : 0;
  if (textLength < 0) return IoFailure();
  if (out.index) {
    bool read = how.readWholeIndex ? MailIndexFile::ReadAll(out.index.Get(), textLength, out.state)
                                   : MailIndexFile::ReadTail(out.index.Get(), textLength, out.state);
    if (!read) return IoFailure();
  }
  if (out.state.condition == IndexCondition::kDamaged) return StoreStatus::Fail(StoreError::kDamaged);
  if (out.state.condition == IndexCondition::kTornTail) {
    if (!MailIndexFile::Repair(out.index.Get(), out.state)) return IoFailure();
    out.state.fileLength = out.state.CleanLength();
    out.state.condition = IndexCondition::kClean;
  }
  // Text past the last committed record is what an interrupted append left.
  if (out.text && textLength > out.state.TextEnd()) {
    if (::ftruncate(out.text.Get(), out.state.TextEnd()) != 0 || ::fdatasync(out.text.Get()) != 0) {
      return IoFailure();
    }
  }
  return StoreStatus::Ok();
}

}  // namespace ostrane
