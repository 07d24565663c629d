#pragma once

// Appending one message to several mailboxes as one step: every mailbox gets
// its copy, or none does. Local delivery answers once for all its recipients,
// so a copy kept for some while the message is refused would be doubled by
// the sender's retry.
//
// The locks of all the mailboxes are taken first, each once, in the order of
// their lock files' paths, with single tries: when one is held by someone
// else, every lock taken is let go and the caller waits, holding nothing,
// until that one is free, then tries them all again (two deliveries to the
// same mailboxes can thus never hold each other up). Holding them all, it
// appends to each in turn; when an append fails, the copies already made are
// taken back before the locks go, so no reader ever saw them.

#include "mailstore/MailboxAppend.h"

#include <cstddef>
#include <vector>

namespace ostrane {

struct AppendAllResult {
  StoreStatus status;
  std::size_t failed = 0;  // the index in `mailboxes` of the one that failed, when !status.ok()
};

// Appends the message to every mailbox (the same mailbox named twice gets one
// copy). Waits at most `wait` in all for locks held by others (kBusy after
// it). On failure no mailbox holds the message.
AppendAllResult AppendMessageToAll(const std::vector<MailboxFile>& mailboxes, const MessageSource& message,
                                   const LockWait& wait);

}  // namespace ostrane
