#include "mailstore/MailboxAppendAll.h"

#include "mailstore/FlushTogether.h"
#include "mailstore/LockTurns.h"
#include "mailstore/MailboxRecovery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <unistd.h>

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

// How long a delivery waits for one busy lock while it holds the locks before
// it, which keeps others delivering to those mailboxes waiting too. Deliveries
// take their locks in one order, so they cannot wait for each other in a
// circle; the bound is for a holder that keeps a lock long (a POP3 session
// rewriting a large mailbox, a tool, or a delivery of this process waiting
// for such a one), and it keeps a queue of deliveries from growing behind one
// that waits: past it the delivery lets go of all it holds and waits for that
// lock holding nothing.
constexpr std::chrono::milliseconds kLongestWaitHoldingOthers{500};

// Locks every mailbox of `order` for a change, all held at once, taking the
// locks in that order and waiting for each in turn (first for the threads of
// this process before it, then for the file lock); the files are opened later. `boxes` and `turns` are
// filled in the same order; on failure they hold nothing and `failed` names
// the mailbox that stopped it. `waited` is the part of the wait already spent.
StoreStatus OpenAll(const std::vector<MailboxFile>& mailboxes, const std::vector<std::size_t>& order,
                    const LockWait& wait, std::chrono::milliseconds waited, std::vector<LockTurns::Turn>& turns,
                    std::vector<OpenedMailbox>& boxes, std::size_t& failed) {
  LockWait step = wait;
  step.sleep = [&](std::chrono::milliseconds pause) {
    waited += pause;
    if (wait.sleep) {
      wait.sleep(pause);
    } else {
      std::this_thread::sleep_for(pause);
    }
  };
  auto left = [&] { return std::max(wait.limit - waited, std::chrono::milliseconds(0)); };
  // This process's turn at the lock of `k`, the time waited for it counted.
  auto takeTurn = [&](std::size_t k, LockTurns::Turn& turn) {
    const auto start = std::chrono::steady_clock::now();
    const bool taken = LockTurns::OfProcess().Take(mailboxes[order[k]].LockPath(), step.limit, turn, wait.stop);
    waited += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return taken;
  };
  auto letGo = [&] {
    boxes.clear();  // the locks first, so that the next in turn finds them free
    boxes.resize(order.size());
    turns.clear();
    turns.resize(order.size());
  };
  letGo();
  for (std::size_t k = 0; k < order.size();) {
    step.limit = k == 0 ? left() : std::min(left(), kLongestWaitHoldingOthers);
    StoreStatus status = takeTurn(k, turns[k]) ? StoreStatus::Ok() : StoreStatus::Fail(StoreError::kBusy);
    if (status.ok()) {
      step.limit = k == 0 ? left() : std::min(left(), kLongestWaitHoldingOthers);
      status = boxes[k].lock.Acquire(mailboxes[order[k]], MailboxLock::Mode::kExclusive, step);
    }
    if (status.ok()) {
      ++k;
      continue;
    }
    failed = order[k];
    letGo();
    if (status.error != StoreError::kBusy || waited >= wait.limit || (wait.stop && wait.stop->load())) return status;
    // Holding nothing, wait for the busy one; then all are taken again.
    step.limit = left();
    LockTurns::Turn turn;
    if (!takeTurn(k, turn)) return StoreStatus::Fail(StoreError::kBusy);
    step.limit = left();
    MailboxLock probe;
    status = probe.Acquire(mailboxes[order[k]], MailboxLock::Mode::kExclusive, step);
    if (!status.ok()) return status;
    probe.Release();
    k = 0;
  }
  return StoreStatus::Ok();
}

// After a failure at `boxes[failed]`: the mailboxes marked in `written` go
// back to what they held before.
AppendAllResult TakeBackAll(const std::vector<OpenedMailbox>& boxes, const std::vector<std::size_t>& order,
                            std::size_t failed, const std::vector<char>& written, StoreStatus status,
                            AppendAllResult& result) {
  result.status = status;
  result.failed = order[failed];
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (written[k]) (void)TakeBackAppend(boxes[k]);
  }
  errno = status.sysError;
  return result;
}

// Delivers alone: room in the budget and the locks are waited for as needed.
AppendAllResult AppendAlone(const std::vector<MailboxFile>& mailboxes, const std::vector<std::size_t>& order,
                            const MessageSource& message, const MessageSource::Opened& source, const LockWait& wait,
                            MailboxSlots& slots) {
  AppendAllResult result;
  // Room among the process's open mailboxes first, held until the locks go.
  const auto start = std::chrono::steady_clock::now();
  MailboxSlots::Held held;
  if (!slots.Take(order.size(), wait.limit, held, wait.stop)) {
    result.status = StoreStatus::Fail(StoreError::kBusy);
    result.failed = order.front();
    return result;
  }
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Declared first, ended last: a turn ends after its lock is let go.
  std::vector<LockTurns::Turn> turns;
  std::vector<OpenedMailbox> boxes;
  result.status = OpenAll(mailboxes, order, wait, spent, turns, boxes, result.failed);
  if (!result.status.ok()) return result;

  // Every mailbox is opened, all at once, and a directory with many new ones
  // flushed once; then each text is written and flushed, all at once.
  // Only once every text is on disk is any record written, as one append
  // does. Then the records are written and flushed together.
  const std::size_t count = boxes.size();
  std::vector<MailIndexRecord> records(count);
  std::vector<StoreStatus> statuses(count);
  std::vector<char> written(count, 0);
  RunTogether(count, [&](std::size_t k) {
    statuses[k] = OpenLockedMailboxForChange(mailboxes[order[k]], OpenForChange{}, boxes[k]);
    written[k] = statuses[k].ok();  // a text cut short is taken back too
  });
  std::vector<std::string> directories;
  for (std::size_t k = 0; k < count; ++k) {
    if (!statuses[k].ok()) return TakeBackAll(boxes, order, k, written, statuses[k], result);
    if (boxes[k].created) directories.push_back(mailboxes[order[k]].Directory());
  }
  if (!FlushNewEntries(std::move(directories))) {
    return TakeBackAll(boxes, order, 0, written, StoreStatus::Fail(StoreError::kIo, errno), result);
  }
  RunTogether(count, [&](std::size_t k) {
    StoreStatus status = WriteTextToOpened(boxes[k], message, source, records[k]);
    if (status.ok() && ::fdatasync(boxes[k].text.Get()) != 0) status = StoreStatus::Fail(StoreError::kIo, errno);
    statuses[k] = status;
  });
  for (std::size_t k = 0; k < count; ++k) {
    if (!statuses[k].ok()) return TakeBackAll(boxes, order, k, written, statuses[k], result);
  }
  std::vector<int> indexes;
  for (std::size_t k = 0; k < count; ++k) {
    StoreStatus status = WriteRecordToOpened(boxes[k], records[k]);
    if (!status.ok()) return TakeBackAll(boxes, order, k, written, status, result);
    indexes.push_back(boxes[k].index.Get());
  }
  if (!FlushTogether(indexes)) {
    return TakeBackAll(boxes, order, 0, written, StoreStatus::Fail(StoreError::kIo, errno), result);
  }
  return result;
}

}  // namespace

AppendAllResult AppendMessageToAll(const std::vector<MailboxFile>& mailboxes, const MessageSource& message,
                                   const LockWait& wait, AppendGroups& groups) {
  AppendAllResult result;
  MessageSource::Opened source;
  result.status = message.Open(source);
  if (!result.status.ok()) return result;

  const std::vector<std::size_t> order = LockOrder(mailboxes);
  if (order.empty()) return result;
  GroupDelivery delivery;
  delivery.mailboxes = &mailboxes;
  delivery.order = &order;
  delivery.message = &message;
  delivery.source = &source;
  switch (groups.Commit(delivery, wait.stop)) {
    case AppendGroups::Outcome::kCommitted:
      return result;
    case AppendGroups::Outcome::kStopped:
      result.status = StoreStatus::Fail(StoreError::kBusy);
      result.failed = order.front();
      return result;
    case AppendGroups::Outcome::kAlone:
      break;
  }
  return AppendAlone(mailboxes, order, message, source, wait, groups.Slots());
}

}  // namespace ostrane
