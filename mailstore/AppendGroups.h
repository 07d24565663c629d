#pragma once

// The line of this process's many-mailbox deliveries, committed in groups.
// Two messages for fifty accounts each out of a thousand share a mailbox most
// of the time, so all-or-none deliveries taken one at a time would run one
// after another, each holding its locks over two rounds of device flushes.
// Instead a delivery that comes while a group is being written waits in line;
// when the group ends, the first in line leads the next one: it takes every
// delivery waiting (as many as the descriptor budget has room for, in the
// order they came) and commits them together (GroupCommit.h) on its own
// thread, so that the flushes are shared however many messages wait.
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
#include <mutex>
#include <vector>

namespace ostrane {

class AppendGroups {
 public:
  explicit AppendGroups(MailboxSlots& slots) : slots_(slots) {}

  // The line of this process, counting against its descriptor budget.
  static AppendGroups& OfProcess();
  MailboxSlots& Slots() { return slots_; }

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
  // Takes the next group from the line (the mutex held): the first waiting
  // deliveries whose mailboxes together fit into `room`. The first one is
  // handed back to be delivered alone when it does not fit by itself.
  std::vector<Waiting*> Gather(std::size_t room, std::size_t& mailboxes);
  void Lead(std::unique_lock<std::mutex>& lock);

  MailboxSlots& slots_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting*> line_;
  bool leading_ = false;
};

}  // namespace ostrane
