#pragma once

// Rewriting a mailbox without some of its messages (the POP3 QUIT).
//
// Under the exclusive lock, held from reading the index until both files are
// replaced (so a message delivered meanwhile waits and is never lost):
//  1. finish or undo an earlier interrupted rewrite, drop a torn tail;
//  2. write the new index "<user>.knl": the kept records renumbered from 1, end
//     offsets recomputed, persistent ids and the trailing counter kept; flush it
//     and the directory;
//  3. write the new text "<user>.tad": the kept messages' bytes; flush it and the
//     directory;
//  4. commit: rename the .knl over the index, flush the directory;
//  5. rename the .tad over the text, flush the directory.
// A crash before 4 leaves the old mailbox plus temporary files, which the next
// lock holder removes; a crash after 4 leaves the new index and the .tad, which
// the next lock holder renames over the text (MailboxRecovery.h).

#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/StoreStatus.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ostrane {

enum class RewriteStep {
  kNewIndexWritten,       // step 2 done
  kNewTextPartlyWritten,  // the first kept message is in the .tad
  kNewTextWritten,        // step 3 done
  kIndexReplaced,         // step 4 done: committed
  kTextReplaced,          // step 5 done
};

struct RewriteOptions {
  LockWait wait;
  // Called after each step; returning false stops the rewrite right there, the
  // files left as a crash at that point would leave them (for tests).
  std::function<bool(RewriteStep)> afterStep;
};

struct RewriteResult {
  StoreStatus status;
  std::int32_t removed = 0;  // messages taken out
  std::int32_t kept = 0;     // messages left
};

// Removes the messages whose persistent ids are in `deleteIds` (ids not in the
// mailbox are ignored). When none is in the mailbox both files stay untouched.
RewriteResult RewriteMailbox(const MailboxFile& mailbox, const std::vector<std::int32_t>& deleteIds,
                             const RewriteOptions& options);

}  // namespace ostrane
