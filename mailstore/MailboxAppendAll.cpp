#include "mailstore/MailboxAppendAll.h"

#include <algorithm>
#include <numeric>
#include <thread>

namespace ostrane {
namespace {

// The mailboxes in lock order, each once (by its lock file).
std::vector<std::size_t> LockOrder(const std::vector<MailboxFile>& mailboxes) {
  std::vector<std::size_t> order(mailboxes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto path = [&](std::size_t i) { return mailboxes[i].LockPath(); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return path(a) < path(b); });
  order.erase(std::unique(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return path(a) == path(b); }),
              order.end());
  return order;
}

// Opens every mailbox of `order` for a change, all held at once. `boxes` is
// filled in the same order; on failure it holds nothing and `failed` names
// the mailbox that stopped it.
StoreStatus OpenAll(const std::vector<MailboxFile>& mailboxes, const std::vector<std::size_t>& order,
                    const LockWait& wait, std::vector<OpenedMailbox>& boxes, std::size_t& failed) {
  std::chrono::milliseconds waited{0};
  LockWait rest = wait;
  rest.sleep = [&](std::chrono::milliseconds step) {
    waited += step;
    if (wait.sleep) {
      wait.sleep(step);
    } else {
      std::this_thread::sleep_for(step);
    }
  };
  boxes.clear();
  boxes.resize(order.size());
  for (;;) {
    std::size_t busy = order.size();
    for (std::size_t k = 0; k < order.size(); ++k) {
      const StoreStatus status = OpenMailboxForChange(mailboxes[order[k]], LockWait::Once(), OpenForChange{}, boxes[k]);
      if (status.ok()) continue;
      boxes.clear();  // lets go of every lock taken
      boxes.resize(order.size());
      failed = order[k];
      if (status.error != StoreError::kBusy) return status;
      busy = k;
      break;
    }
    if (busy == order.size()) return StoreStatus::Ok();
    if (waited >= wait.limit) return StoreStatus::Fail(StoreError::kBusy);
    // Holding nothing, wait for the busy one; then all are tried again. The
    // pause before the next round keeps a crowd of holders from making this
    // loop spin: every round spends some of the wait.
    rest.limit = wait.limit - waited;
    MailboxLock probe;
    const StoreStatus status = probe.Acquire(mailboxes[order[busy]], MailboxLock::Mode::kExclusive, rest);
    if (!status.ok()) return status;
    probe.Release();
    if (waited < wait.limit) rest.sleep(std::chrono::milliseconds(1));
  }
}

}  // namespace

AppendAllResult AppendMessageToAll(const std::vector<MailboxFile>& mailboxes, const MessageSource& message,
                                   const LockWait& wait) {
  AppendAllResult result;
  MessageSource::Opened source;
  result.status = message.Open(source);
  if (!result.status.ok()) return result;

  const std::vector<std::size_t> order = LockOrder(mailboxes);
  std::vector<OpenedMailbox> boxes;
  result.status = OpenAll(mailboxes, order, wait, boxes, result.failed);
  if (!result.status.ok()) return result;

  for (std::size_t k = 0; k < boxes.size(); ++k) {
    MailIndexRecord record;
    result.status = AppendToOpened(boxes[k], message, source, record);
    if (result.status.ok()) continue;
    result.failed = order[k];
    for (std::size_t done = 0; done < k; ++done) (void)TakeBackAppend(boxes[done]);
    return result;
  }
  return result;
}

}  // namespace ostrane
