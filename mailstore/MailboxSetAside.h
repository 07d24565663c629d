#pragma once

// Mail an earlier account of the same name left behind. Deleting an account
// removes its rows only; its mailbox files stay in the domain's directory. A
// new account of that name must not be handed them, so before it is added
// they are renamed "<user>.box.kept-<UTC time>" (and so on for each file): a
// name no account's mailbox can have, since every mailbox file ends in one of
// the store's own extensions. Nothing is deleted; the administrator decides.

#include "mailstore/MailboxLock.h"
#include "mailstore/StoreStatus.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

struct SetAsideResult {
  StoreStatus status;
  std::vector<std::string> kept;  // the new paths of the files moved aside
};

// Moves the mail files of `user` in `domainDir` (text, index and what an
// unfinished rewrite left) aside, holding the mailbox lock and the maildrop
// lock so no delivery or POP3 session of the earlier account is halfway
// through. Nothing to move (or no directory): ok, nothing kept. kBusy when a
// lock stayed taken for the wait (the maildrop lock is tried once: a POP3
// session of the earlier account is still open); kInvalidName for a name that
// cannot name a mailbox; kIo (EEXIST), moving nothing, when a directory or a
// link holds one of the mail files' names: it is no mail to move, it may be
// another domain's directory, and no new account may take it as its
// mailbox. `now` stamps the kept names; an existing kept file is
// never replaced.
SetAsideResult SetAsideEarlierMailbox(std::string_view domainDir, std::string_view user, const LockWait& wait,
                                      std::time_t now = std::time(nullptr));

// The wait for the mailbox lock the adding paths use: a delivery in progress
// ends well within it.
inline LockWait SetAsideWait() { return LockWait::UpTo(std::chrono::seconds(5)); }

}  // namespace ostrane
