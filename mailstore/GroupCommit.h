#pragma once

// Several deliveries, each of one message to its mailboxes all or none,
// committed as one step that shares its flushes: every text of every
// delivery is written and flushed in one round, then every index record in a
// second round. Deliveries of one process that name the same mailboxes would
// otherwise take those locks one after another, each holding them over its
// own two rounds of device flushes.
//
// The locks of all the mailboxes are taken in the order of their lock files'
// paths, each without waiting: a delivery one of whose mailboxes is held
// elsewhere (another process, or a delivery of this process waiting alone)
// is left out and committed by nobody here, so that one busy mailbox never
// holds the others up. A mailbox named by several deliveries takes their
// messages one after another, in the order of the deliveries. When any step
// fails every copy written is taken back before a lock goes, so no reader
// ever saw one, and no delivery of the group is committed: each is then
// delivered alone, which finds out which mailbox cannot take it.

#include "mailstore/MailboxAppend.h"
#include "mailstore/MailboxFile.h"

#include <cstddef>
#include <vector>

namespace ostrane {

struct GroupDelivery {
  const std::vector<MailboxFile>* mailboxes = nullptr;
  // Indexes into `mailboxes`: each mailbox once, in lock order.
  const std::vector<std::size_t>* order = nullptr;
  const MessageSource* message = nullptr;
  const MessageSource::Opened* source = nullptr;
  bool committed = false;  // set by CommitGroup: every mailbox holds the message, flushed
};

// Commits what it can of `deliveries` together (see above); each one's
// `committed` says whether it was. The caller holds descriptor room for
// every distinct mailbox of the group (three descriptors each).
void CommitGroup(const std::vector<GroupDelivery*>& deliveries);

}  // namespace ostrane
