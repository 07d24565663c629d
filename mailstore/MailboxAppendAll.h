#pragma once

// Appending one message to several mailboxes as one step: every mailbox gets
// its copy, or none does. Local delivery answers once for all its recipients,
// so a copy kept for some while the message is refused would be doubled by
// the sender's retry.
//
// A delivery first joins the process's line of deliveries (AppendGroups.h):
// those that wait together are committed together, sharing their flushes,
// taking the locks without waiting. One that cannot be committed that way (a
// busy mailbox, no room in the descriptor budget now, a failure) is
// delivered alone, as follows.
//
// The locks of all the mailboxes are taken first, each once, in the order of
// their lock files' paths, waiting for each busy one in turn (for the threads
// of this process in the order they came, LockTurns.h, then for the file
// lock): two deliveries to the same mailboxes take them in the same order, so
// neither can hold one the other has passed while waiting for one the other
// holds. A wait that lasts while others are held is bounded (a holder
// elsewhere may keep its lock long): past the bound every lock taken is let
// go, the caller waits for the busy one holding nothing, then takes them all
// again. Holding them all, it opens each mailbox, writes its text and
// flushes it, for all mailboxes at once (RunTogether, FlushTogether.h): what
// one mailbox costs is not waited for once per mailbox while every lock is
// held. Once every text is on disk it writes each record and flushes all
// indexes together. When a step fails,
// the copies already written are taken back before the locks go, so no
// reader ever saw them.
//
// Every mailbox held costs descriptors, so the mailboxes of one call (or one
// group) are first counted against the process's budget (MailboxSlots.h).

#include "mailstore/AppendGroups.h"
#include "mailstore/MailboxAppend.h"

#include <cstddef>
#include <vector>

namespace ostrane {

struct AppendAllResult {
  StoreStatus status;
  std::size_t failed = 0;  // the index in `mailboxes` of the one that failed, when !status.ok()
};

// Appends the message to every mailbox (the same mailbox named twice gets one
// copy). Waits at most about `wait` in all for room in the budget of
// `groups` and for locks held by others (kBusy after it, or at once when its
// stop is set). On failure no mailbox holds the message.
AppendAllResult AppendMessageToAll(const std::vector<MailboxFile>& mailboxes, const MessageSource& message,
                                   const LockWait& wait, AppendGroups& groups = AppendGroups::OfProcess());

}  // namespace ostrane
