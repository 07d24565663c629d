#pragma once

// A reader's consistent view of a mailbox: the index records and the open text
// file, both taken under the mailbox's shared lock.
//
// The view stays valid after the lock is released: appends only add text past
// the last indexed end offset (and only drop text that no index record covered),
// and a rewrite puts a new text file in place by rename, so the text file held
// here keeps the bytes its records describe. A torn last record (an append cut
// short by a crash) is left out, as the next writer will drop it.

#include "mailstore/FileHandle.h"
#include "mailstore/MailFileReader.h"
#include "mailstore/MailIndexRecord.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/StoreStatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrane {

class MailboxSnapshot {
 public:
  // Reads the mailbox (a missing mailbox reads as empty). kBusy when the lock
  // stayed taken for the whole wait, kDamaged for a damaged index, kIo.
  StoreStatus Take(const MailboxFile& mailbox, const LockWait& wait);

  const std::vector<MailIndexRecord>& Records() const { return records_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(records_.size()); }
  // The trailing counter: the last id issued.
  std::int32_t LastId() const { return lastId_; }
  // Bytes of all messages together: the last record's end offset.
  std::int64_t TextLength() const { return records_.empty() ? 0 : records_.back().endOffset; }
  // The record of message `number` (1-based), or null.
  const MailIndexRecord* Find(std::int32_t number) const;

  // The whole stored text of message `number`.
  StoreStatus ReadMessage(std::int32_t number, std::string& text) const;
  // Points `reader` at message `number`: it reads that message's bytes only,
  // from its first byte.
  StoreStatus OpenMessage(std::int32_t number, MailFileReader& reader) const;

 private:
  std::vector<MailIndexRecord> records_;
  std::int32_t lastId_ = 0;
  FileHandle text_;
};

}  // namespace ostrane
