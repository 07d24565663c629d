// Local delivery: the spool file from its fourth line on is appended to the
// mailbox of every local recipient (the store locks the mailbox, appends text
// and index record safely and flushes both before it returns).

#include "smtp/MailSession.h"

#include "serverhost/TraceLog.h"
#include "mailstore/MailboxAppend.h"

#include <chrono>

namespace ostrane {
// A mailbox held by another writer or a POP3 rewrite is waited for up to 50 s.
// Appends hold the lock only for a few milliseconds, so the tries stay close
// together instead of backing off to long pauses.
LockWait CMailSession::MailboxLockWait() {
  return LockWait{std::chrono::seconds(50), std::chrono::milliseconds(2), {}};
}

const char* CMailSession::DeliverLocal() {
  for (const LocalRecipient& recipient : local_) {
    auto mailbox = MailboxFile::For(recipient.directory, recipient.user);
    AppendResult result;
    if (mailbox) {
      result = spool_ ? AppendMessage(*mailbox, MessageSource::DescriptorFromLine(spool_.Get(), 4), MailboxLockWait())
                      : AppendMessage(*mailbox, MessageSource::FileFromLine(spoolPath_, 4), MailboxLockWait());
    } else {
      result.status = StoreStatus::Fail(StoreError::kInvalidName);
    }
    if (result.status.ok()) continue;
    WriteSessionLog("Could not open users box for final delivery (%s)\n", StoreErrorName(result.status.error));
    if (result.status.error == StoreError::kTooLarge) {
      return "552 Requested mail action aborted; exceeded storage allocation\r\n";
    }
    // A failure that may pass (a full disk, a busy mailbox) is a temporary
    // refusal: the sender keeps the message and tries again, where a permanent
    // code would return it to its author.
    if (IsTemporary(result.status)) return kLocalError;
    return "500 Error on Delivery.\r\n";
  }
  return nullptr;
}

}  // namespace ostrane
