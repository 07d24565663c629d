#include "mailstore/GroupCommit.h"

#include "mailstore/FlushTogether.h"
#include "mailstore/LockTurns.h"
#include "mailstore/MailboxRecovery.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <unistd.h>

namespace ostrane {
namespace {

// One mailbox of the group and the deliveries that name it, in their order.
struct GroupMailbox {
  const MailboxFile* file = nullptr;
  std::vector<std::size_t> deliveries;
  bool locked = false;
  LockTurns::Turn turn;
  OpenedMailbox box;
  std::vector<MailIndexRecord> records;  // one per delivery of the group, once written
  bool written = false;                  // something may have been written: taken back on failure
  StoreStatus status;

  // The lock first, so that the next in turn finds the file lock free.
  void LetGo() {
    box = OpenedMailbox{};
    turn.End();
  }
};

// Takes the turn and the file lock without waiting.
bool TryLock(GroupMailbox& mailbox) {
  if (!LockTurns::OfProcess().Take(mailbox.file->LockPath(), std::chrono::milliseconds(0), mailbox.turn)) return false;
  if (mailbox.box.lock.Acquire(*mailbox.file, MailboxLock::Mode::kExclusive, LockWait::Once()).ok()) return true;
  mailbox.turn.End();
  return false;
}

// Opens the locked mailbox, creating its files when missing.
StoreStatus Open(GroupMailbox& mailbox) {
  StoreStatus status = OpenLockedMailboxForChange(*mailbox.file, OpenForChange{}, mailbox.box);
  if (status.ok()) mailbox.written = true;  // a text cut short is taken back too
  return status;
}

// The directories in which opening created files.
std::vector<std::string> DirectoriesWithNewFiles(const std::vector<GroupMailbox*>& used) {
  std::vector<std::string> directories;
  for (const GroupMailbox* mailbox : used) {
    if (mailbox->box.created) directories.push_back(mailbox->file->Directory());
  }
  return directories;
}

// Writes the text of each of the opened mailbox's deliveries after the one
// before and flushes them.
StoreStatus WriteTexts(GroupMailbox& mailbox, const std::vector<GroupDelivery*>& deliveries) {
  StoreStatus status;
  MailIndexState end = mailbox.box.state;
  for (std::size_t d : mailbox.deliveries) {
    const GroupDelivery& delivery = *deliveries[d];
    MailIndexRecord record;
    status = WriteTextAfter(mailbox.box.text.Get(), end, *delivery.message, *delivery.source, record);
    if (!status.ok()) return status;
    mailbox.records.push_back(record);
    end = MailIndexFile::Following(end, record);
  }
  if (::fdatasync(mailbox.box.text.Get()) != 0) return StoreStatus::Fail(StoreError::kIo, errno);
  return StoreStatus::Ok();
}

// Writes the records after the texts are on disk; not flushed.
bool WriteRecords(const GroupMailbox& mailbox) {
  MailIndexState end = mailbox.box.state;
  for (const MailIndexRecord& record : mailbox.records) {
    if (!MailIndexFile::Append(mailbox.box.index.Get(), end, record)) return false;
    end = MailIndexFile::Following(end, record);
  }
  return true;
}

void TakeBack(std::vector<GroupMailbox*>& mailboxes) {
  for (GroupMailbox* mailbox : mailboxes) {
    if (mailbox->written) (void)TakeBackAppend(mailbox->box);
  }
}

}  // namespace

void CommitGroup(const std::vector<GroupDelivery*>& deliveries) {
  // Every mailbox once, in lock order.
  std::map<std::string, GroupMailbox> byLock;
  for (std::size_t d = 0; d < deliveries.size(); ++d) {
    GroupDelivery& delivery = *deliveries[d];
    delivery.committed = false;
    for (std::size_t index : *delivery.order) {
      const MailboxFile& file = (*delivery.mailboxes)[index];
      GroupMailbox& mailbox = byLock[file.LockPath()];
      mailbox.file = &file;
      mailbox.deliveries.push_back(d);
    }
  }
  std::vector<char> left(deliveries.size(), 0);
  for (auto& [path, mailbox] : byLock) {
    mailbox.locked = TryLock(mailbox);
    if (mailbox.locked) continue;
    for (std::size_t d : mailbox.deliveries) left[d] = 1;
  }
  // The mailboxes of the deliveries left out go at once; the others keep
  // only the deliveries that stay.
  std::vector<GroupMailbox*> used;
  for (auto& [path, mailbox] : byLock) {
    std::vector<std::size_t> staying;
    for (std::size_t d : mailbox.deliveries) {
      if (!left[d]) staying.push_back(d);
    }
    mailbox.deliveries = std::move(staying);
    if (mailbox.deliveries.empty()) {
      mailbox.LetGo();
    } else {
      used.push_back(&mailbox);
    }
  }
  if (used.empty()) return;

  bool ok = true;
  try {
    // Every mailbox opened first, then a directory with many new ones
    // flushed once, then the texts written and flushed.
    RunTogether(used.size(), [&](std::size_t k) { used[k]->status = Open(*used[k]); });
    for (GroupMailbox* mailbox : used) ok = ok && mailbox->status.ok();
    ok = ok && FlushNewEntries(DirectoriesWithNewFiles(used));
    if (ok) RunTogether(used.size(), [&](std::size_t k) { used[k]->status = WriteTexts(*used[k], deliveries); });
    for (GroupMailbox* mailbox : used) ok = ok && mailbox->status.ok();
    std::vector<int> indexes;
    indexes.reserve(used.size());
    for (std::size_t k = 0; ok && k < used.size(); ++k) {
      ok = WriteRecords(*used[k]);
      indexes.push_back(used[k]->box.index.Get());
    }
    if (ok) ok = FlushTogether(indexes);
  } catch (...) {
    ok = false;  // out of memory or threads: nothing of the group stays
  }
  if (!ok) {
    TakeBack(used);
    return;  // byLock's end lets every lock go
  }
  for (std::size_t d = 0; d < deliveries.size(); ++d) deliveries[d]->committed = !left[d];
}

}  // namespace ostrane
