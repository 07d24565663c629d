#pragma once

// Appending one message to one account's mailbox: local delivery, local copies
// of forwarded mail, and group posts all append this way.
//
// Under the mailbox's exclusive lock, after recovery (MailboxRecovery.h): the
// text goes at the index's end offset and is flushed, then the record and the
// new counter are written in one write where the old counter was, and flushed.
// The index write is the commit point, so neither a crash nor a second writer
// can leave the index describing text that is not there.

#include "mailstore/FileHandle.h"
#include "mailstore/MailIndexRecord.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/MailboxRecovery.h"
#include "mailstore/StoreStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrane {

// The text of one message: bytes in memory, or a file from a given line on (a
// spool file from its fourth line, a forward copy from its fourth line).
class MessageSource {
 public:
  // The bytes of `text`, which must outlive the source.
  static MessageSource Bytes(std::string_view text) { return MessageSource(text, {}, 0); }
  // The file at `path` from its line `firstLine` (1-based) on; a line ends at
  // its LF whatever its length.
  static MessageSource FileFromLine(std::string path, int firstLine) {
    return MessageSource({}, std::move(path), firstLine < 1 ? 1 : firstLine);
  }
  // The same from a file the caller holds open (a spool it just wrote), read
  // without opening the file again; `fd` must stay open while the source is used.
  static MessageSource DescriptorFromLine(int fd, int firstLine) {
    MessageSource source({}, {}, firstLine < 1 ? 1 : firstLine);
    source.fd_ = fd;
    return source;
  }

  // The opened source: the file and the range to copy, or the bytes.
  struct Opened {
    FileHandle file;
    std::int64_t offset = 0;
    std::int64_t length = 0;
  };
  // Opens the file and finds the range; kSourceUnreadable on failure.
  StoreStatus Open(Opened& opened) const;
  // Writes the message at `at` in `fd`.
  bool WriteTo(const Opened& opened, int fd, std::int64_t at) const;

 private:
  MessageSource(std::string_view bytes, std::string path, int firstLine)
      : bytes_(bytes), path_(std::move(path)), firstLine_(firstLine) {}

  std::string_view bytes_;
  std::string path_;  // empty and no `fd_`: the message is `bytes_`
  int fd_ = -1;
  int firstLine_ = 1;
};

struct AppendResult {
  StoreStatus status;
  MailIndexRecord record;  // the record written, on success
};

// Appends the message to the mailbox; both files are created when missing.
// kTooLarge when the mailbox would grow past signed 32-bit offsets (or sizes,
// numbers, ids); kBusy when the lock stayed taken for the whole wait;
// kSourceUnreadable, kDamaged, kIo otherwise. On failure nothing was added.
AppendResult AppendMessage(const MailboxFile& mailbox, const MessageSource& message, const LockWait& wait);

// The same append on a mailbox the caller holds under its lock
// (OpenMailboxForChange), with the source already opened; `record` is the
// record written. On failure nothing was added.
StoreStatus AppendToOpened(const OpenedMailbox& box, const MessageSource& message,
                           const MessageSource::Opened& source, MailIndexRecord& record);
// The two halves of AppendToOpened, without its flushes, for a caller that
// appends to several mailboxes and flushes their files together: the text at
// the end (`record` is the record to write), then, once the text is flushed,
// the record and counter, which commit the message once flushed. On failure
// the caller takes the append back (TakeBackAppend).
StoreStatus WriteTextToOpened(const OpenedMailbox& box, const MessageSource& message,
                              const MessageSource::Opened& source, MailIndexRecord& record);
// The text half for a mailbox that takes several messages under one lock:
// the text goes where the index `before` ends (the state after the messages
// written before it, MailIndexFile::Following).
StoreStatus WriteTextAfter(int textFd, const MailIndexState& before, const MessageSource& message,
                           const MessageSource::Opened& source, MailIndexRecord& record);
StoreStatus WriteRecordToOpened(const OpenedMailbox& box, const MailIndexRecord& record);
// Takes back what AppendToOpened (or its halves) added while the lock is still
// held (nobody can have read it): text and index return to what `box.state`
// describes, their lengths before the message. False when a file could not be cut back.
bool TakeBackAppend(const OpenedMailbox& box);

}  // namespace ostrane
