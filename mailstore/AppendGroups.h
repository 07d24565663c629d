#pragma once

// The line of this process's many-mailbox deliveries, committed in groups.
// Two messages for fifty accounts each out of a thousand share a mailbox most
// of the time, so all-or-none deliveries taken one at a time would run one
// after another, each holding its locks over two rounds of device flushes.
// Instead a delivery that names a mailbox of a group being written waits in
// line; when a group ends, the first in line leads the next one: it takes
// every delivery waiting that names no mailbox of a group still being
// written (as many as the descriptor budget has room for, in the order they
// came) and commits them together (GroupCommit.h) on its own thread, so that
// the flushes are shared however many messages wait. Deliveries whose
// mailboxes meet no group being written, such as messages for one new
// recipient each, start a group of their own at once: groups on different
// mailboxes are written side by side. A delivery never overtakes an earlier
// one in line on a mailbox they share.
//
// A group waits for nothing but the disk: a delivery whose mailbox is busy,
// one the budget has no room for now, or one whose group failed is handed
// back to be delivered alone by its own thread, which waits as it needs.
// Large messages are grouped too: the disk is what every delivery waits for,
// and a large one written alone was measured to slow the others down more,
// since deliveries that meet its locks fall back to waiting alone.

#include "mailstore/GroupCommit.h"
#include "mailstore/MailboxSlots.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ostrane {

class AppendGroups {
 public:
  // What writes a group: CommitGroup, or for tests something that calls it.
  using Committer = std::function<void(const std::vector<GroupDelivery*>&)>;

  explicit AppendGroups(MailboxSlots& slots, Committer commit = CommitGroup)
      : slots_(slots), commit_(std::move(commit)) {}

  // The line of this process, counting against its descriptor budget.
  static AppendGroups& OfProcess();
  MailboxSlots& Slots() { return slots_; }
  std::size_t InLine() const;  // deliveries waiting, not yet in a group

  enum class Outcome {
    kCommitted,  // every mailbox holds the message
    kAlone,      // nothing was written: the caller delivers it alone
    kStopped,    // `stop` was set while it waited; nothing was written
  };
  // Commits `delivery` in a group with the others waiting, leading the group
  // when it is first in line.
  Outcome Commit(GroupDelivery& delivery, const std::atomic<bool>* stop);

 private:
  struct Waiting {
    GroupDelivery* delivery;
    enum class State { kWaiting, kTaken, kCommitted, kAlone } state = State::kWaiting;
  };
  // Takes the next group from the line (the mutex held): in line order, the
  // deliveries that meet no mailbox of a group being written nor of an
  // earlier delivery left waiting, while their mailboxes together fit into
  // the budget's free room. `paths` gets the group's lock paths. With no
  // group being written, the first one is handed back to be delivered alone
  // when it does not fit by itself (`handedBack`).
  std::vector<Waiting*> Gather(std::vector<std::string>& paths, bool& handedBack);
  // Leads the next group, if there is one now; false when nothing was done.
  // `self`: the calling thread's own delivery.
  bool Lead(std::unique_lock<std::mutex>& lock, const Waiting* self);
  // Writes `group` on this thread, the mutex let go meanwhile; `paths`: its
  // mailboxes' lock paths, each once.
  void Write(std::unique_lock<std::mutex>& lock, const std::vector<Waiting*>& group,
             const std::vector<std::string>& paths, const Waiting* self);
  // Counts the mailboxes of a delivery entering (+1) or leaving (-1) the line.
  void CountWaiting(const GroupDelivery& delivery, int change);

  MailboxSlots& slots_;
  const Committer commit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting*> line_;
  std::unordered_set<std::string> writing_;  // lock paths of the groups being written
  std::unordered_map<std::string, std::size_t> waiting_;  // lock paths of the deliveries in line
  std::size_t groups_ = 0;                   // groups being written
  bool roomAwaited_ = false;                 // the last Gather left a delivery waiting for room
  // Something that may let a delivery in line go happened since the last
  // Gather: a group on one of their mailboxes ended, room was given back
  // while one waited for it, or the line changed.
  bool worthLooking_ = false;
};

}  // namespace ostrane
