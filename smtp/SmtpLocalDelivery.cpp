// Local delivery: the spool file from its fourth line on is appended to the
// mailbox of every local recipient, all of them or none (the store locks the
// mailboxes, appends text and index record safely and flushes both before it
// returns).

#include "smtp/MailSession.h"

#include "serverhost/TraceLog.h"
#include "smtp/MainFrame.h"
#include "mailstore/MailboxAppendAll.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace ostrane {
// A mailbox held by another writer or a POP3 rewrite is waited for up to 50 s.
// Appends hold the lock only for a few milliseconds, so the tries stay close
// together instead of backing off to long pauses.
LockWait CMailSession::MailboxLockWait() const {
  return LockWait{std::chrono::seconds(50), std::chrono::milliseconds(2), {}, &frame_.StopRequested()};
}

// All local recipients get the message or none does: the answer is one for
// all, and a sender told to try again must not leave copies behind that its
// retry would double.
const char* CMailSession::DeliverLocal() {
  std::vector<MailboxFile> mailboxes;
  mailboxes.reserve(local_.size());
  AppendAllResult result;
  for (const LocalRecipient& recipient : local_) {
    auto mailbox = MailboxFile::For(recipient.directory, recipient.user);
    if (!mailbox) {
      result.status = StoreStatus::Fail(StoreError::kInvalidName);
      result.failed = mailboxes.size();
      break;
    }
    mailboxes.push_back(std::move(*mailbox));
  }
  if (result.status.ok()) {
    result = spool_ ? AppendMessageToAll(mailboxes, MessageSource::DescriptorFromLine(spool_.Get(), 4), MailboxLockWait())
                    : AppendMessageToAll(mailboxes, MessageSource::FileFromLine(spoolPath_, 4), MailboxLockWait());
  }
  if (result.status.ok()) return nullptr;
  const std::string& user = local_[std::min(result.failed, local_.size() - 1)].user;
  WriteSessionLog("Could not open users box for final delivery (%s: %s); no recipient got the message\n",
                  user.c_str(), StoreErrorName(result.status.error));
  if (result.status.error == StoreError::kTooLarge) {
    return "552 Requested mail action aborted; exceeded storage allocation\r\n";
  }
  // A failure that may pass (a full disk, a busy mailbox) is a temporary
  // refusal: the sender keeps the message and tries again, where a permanent
  // code would return it to its author.
  if (IsTemporary(result.status)) return kLocalError;
  return "500 Error on Delivery.\r\n";
}

}  // namespace ostrane
