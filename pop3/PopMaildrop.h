#pragma once

// The mailbox a POP3 session logged in to, as the session numbers it, and the
// messages it marked for deletion.
//
// Every command reads the mailbox anew through a snapshot taken under the
// mailbox's shared lock, so mail delivered since the login is seen. The
// numbers the session hands out stay the same for the whole session: the
// messages present at login are 1..N in index order, and mail delivered later
// takes the next numbers as it is first seen. A message another session has
// removed meanwhile keeps its number, which then names no message. So a
// number always means the message the client listed under it, whatever other
// sessions do to the mailbox.
//
// Marks name messages by their persistent id. At QUIT the marked messages are
// removed by the store's rewrite, which holds the mailbox's exclusive lock from
// reading the index until both files are replaced.

#include "mailstore/MailIndexRecord.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/MailboxSnapshot.h"
#include "mailstore/StoreStatus.h"

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ostrane {

// How long a command waits for a mailbox that an append or a rewrite holds.
struct MaildropWaits {
  LockWait read = LockWait::UpTo(std::chrono::seconds(60));
  LockWait rewrite = LockWait::UpTo(std::chrono::seconds(30));
};

// One message as the session sees it: its number in the session and its index
// record in the snapshot (whose number the snapshot reads it by).
struct MaildropMessage {
  std::int32_t number = 0;
  MailIndexRecord record;
};

// The mailbox as one command sees it.
struct MaildropListing {
  MailboxSnapshot box;
  std::vector<MaildropMessage> messages;  // present messages, by ascending number

  const MaildropMessage* Find(std::int32_t number) const;
};

class PopMaildrop {
 public:
  // `held` is the mailbox's maildrop lock (MailboxLock::AcquireMaildrop),
  // kept for as long as this object lives.
  PopMaildrop(MailboxFile mailbox, const MaildropWaits& waits, MailboxLock held = {})
      : mailbox_(std::move(mailbox)), waits_(waits), held_(std::move(held)) {}

  const MailboxFile& Mailbox() const { return mailbox_; }

  // Reads the mailbox as it is now and numbers its messages.
  StoreStatus Read(MaildropListing& listing);

  // The octets RETR sends for `message` of `listing` (its stored size less the
  // envelope line, see MessageStream::WholeSize): the size LIST, STAT and RETR
  // announce. Measured once per message and session. kIo when the text cannot
  // be read.
  StoreStatus SentSize(const MaildropListing& listing, const MaildropMessage& message, std::int64_t& size);

  bool IsMarked(std::int32_t id) const;
  void Mark(std::int32_t id) { marks_.push_back(id); }
  void ClearMarks() { marks_.clear(); }
  bool HasMarks() const { return !marks_.empty(); }

  // Removes the marked messages; the marks are gone afterwards. A message
  // another session removed meanwhile counts as removed.
  StoreStatus ApplyMarks();

 private:
  MailboxFile mailbox_;
  MaildropWaits waits_;
  MailboxLock held_;
  std::vector<std::int32_t> numbered_;  // the id of each number handed out (number - 1 = index)
  std::vector<std::int32_t> marks_;
  std::unordered_map<std::int32_t, std::int64_t> sentSizes_;  // by id: a stored message never changes
};

}  // namespace ostrane
