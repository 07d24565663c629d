#pragma once

// Bringing a mailbox back to a consistent state after a crash, and opening it
// for a change (append or rewrite).
//
// A rewrite (MailboxRewrite.h) writes "<user>.knl" (new index) in full, flushes
// it, then "<user>.tad" (new text), flushes it, and commits by renaming the .knl
// over the index; then it renames the .tad over the text. So:
//  - a .knl present: the rewrite had not committed. Undo: remove the .tad, then
//    the .knl (in that order, each removal flushed).
//  - no .knl but a .tad: the rewrite had committed; the index is already the new
//    one. Finish: rename the .tad over the text, provided the index's end offset
//    equals the .tad's length (else the .tad is no rewrite's and is removed).
// Either way the mailbox then holds entirely the old or entirely the new
// content. Every holder of the exclusive lock finishes or undoes an interrupted
// rewrite first; a reader that finds one takes the exclusive lock to do it.
//
// An append writes the text first, flushed, then the index record (the commit
// point). A crash can thus leave text past the index's last end offset, or a
// torn last record or counter (MailIndexFile.h): opening for a change drops both.

#include "mailstore/FileHandle.h"
#include "mailstore/MailIndexFile.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/StoreStatus.h"

namespace ostrane {

// True when a .knl or .tad file shows an interrupted rewrite.
bool HasUnfinishedRewrite(const MailboxFile& mailbox);
// Finishes or undoes an interrupted rewrite (see above). Needs the exclusive lock.
StoreStatus FinishInterruptedRewrite(const MailboxFile& mailbox);

// A mailbox held under its exclusive lock, recovered and with its torn tail
// dropped: `state` is clean and the text is exactly state.TextEnd() bytes.
struct OpenedMailbox {
  MailboxLock lock;
  FileHandle text;   // not open when the files are missing and not created
  FileHandle index;
  MailIndexState state;
  bool created = false;  // the text or index file was created by this opening
};

struct OpenForChange {
  bool createMissing = true;  // create the text and index files when missing (the caller flushes both)
  bool readWholeIndex = false;
};

StoreStatus OpenMailboxForChange(const MailboxFile& mailbox, const LockWait& wait, OpenForChange how,
                                 OpenedMailbox& out);
// The same for a caller that already holds `out.lock` (taken with the
// exclusive mode on this mailbox): the rest of the opening, without the wait.
StoreStatus OpenLockedMailboxForChange(const MailboxFile& mailbox, OpenForChange how, OpenedMailbox& out);

}  // namespace ostrane
