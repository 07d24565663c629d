#include "serverhost/LoginPenalty.h"

#include <algorithm>

namespace ostrane {

LoginPenalty::Queue& LoginPenalty::Table::Get(std::string_view key) {
  auto found = byKey_.find(key);
  if (found != byKey_.end()) {
    entries_.splice(entries_.begin(), entries_, found->second);
    return entries_.front();
  }
  if (entries_.size() >= kMaxEntries) {
    // Entries with waiting requests stay: their number is bounded by the sessions.
    auto idle = std::find_if(entries_.rbegin(), entries_.rend(), [](const Queue& q) { return q.waiting.empty(); });
    if (idle != entries_.rend()) {
      auto victim = std::next(idle).base();
      byKey_.erase(victim->key);
      entries_.erase(victim);
    }
  }
  Queue made;
  made.key = std::string(key);
  entries_.push_front(std::move(made));
  byKey_.emplace(entries_.front().key, entries_.begin());
  return entries_.front();
}

void LoginPenalty::Table::DropIfIdle(std::string_view key) {
  auto found = byKey_.find(key);
  if (found == byKey_.end() || !found->second->waiting.empty() || found->second->lastWait.count() != 0) return;
  Entries::iterator entry = found->second;
  byKey_.erase(found);
  entries_.erase(entry);
}

LoginPenalty::Queue& LoginPenalty::Table::At(std::string_view key) { return *byKey_.at(key); }

LoginPenalty::Request LoginPenalty::Ask(std::string_view address, std::string_view account, bool failed,
                                        TurnCallback onTurn, TimePoint now) {
  std::lock_guard lock(mutex_);
  const Ticket ticket = nextTicket_++;
  Pending request;
  request.address = std::string(address);
  request.account = std::string(account);
  request.failed = failed;
  request.arrival = now;
  request.onTurn = std::move(onTurn);
  Queue& byAddress = addresses_.Get(address);
  byAddress.waiting.push_back(ticket);
  if (failed) {
    // Counted at once: the address's next failure waits longer even if this
    // one is never answered.
    byAddress.lastWait =
        byAddress.lastWait.count() == 0 ? waits_.first : std::min(byAddress.lastWait * 2, waits_.longest);
    request.wait = byAddress.lastWait;
    accounts_.Get(account).waiting.push_back(ticket);
  }
  pending_.emplace(ticket, std::move(request));
  Request asked{ticket, std::nullopt};
  if (Start(ticket, now)) asked.due = pending_.at(ticket).due;
  return asked;
}

bool LoginPenalty::Start(Ticket ticket, TimePoint now) {
  Pending& request = pending_.at(ticket);
  if (request.due) return false;
  Queue* byAddress = &addresses_.At(request.address);
  if (byAddress->waiting.front() != ticket) return false;
  Queue* byAccount = request.failed ? &accounts_.At(request.account) : nullptr;
  if (byAccount != nullptr && byAccount->waiting.front() != ticket) return false;
  TimePoint due = std::max(now, byAddress->notBefore);
  if (request.failed) {
    // The failure's own wait counts from its arrival and from the address's
    // answer before it; the account's from its wrong answer before it.
    due = std::max({byAddress->notBefore + request.wait, request.arrival + request.wait, byAccount->notBefore});
    request.addressBefore = byAddress->notBefore;
    request.accountBefore = byAccount->notBefore;
    byAddress->notBefore = due;
    byAccount->notBefore = due + waits_.perAccount;
  }
  request.due = due;
  return true;
}

void LoginPenalty::Answered(Ticket ticket, TimePoint now) {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(ticket);
  if (found == pending_.end()) return;
  const bool right = !found->second.failed;
  const std::string address = found->second.address;
  if (right) addresses_.At(address).lastWait = {};
  Remove(ticket, now);
  // A right password clears the address: nothing of it stays unless more waits.
  if (right) addresses_.DropIfIdle(address);
}

void LoginPenalty::Withdraw(Ticket ticket, TimePoint now) {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(ticket);
  if (found == pending_.end()) return;
  const Pending& request = found->second;
  // A failure whose answer was due already counts as answered.
  if (request.failed && !(request.due && *request.due <= now)) {
    Queue& byAddress = addresses_.At(request.address);
    if (request.due) {
      // Its answer will not go out: the times it reserved are given back, so
      // that a row of sessions ending one after the other does not add up
      // their waits for those behind them.
      byAddress.notBefore = request.addressBefore;
      accounts_.At(request.account).notBefore = request.accountBefore;
    }
    // Hanging up does not spare the address its wait.
    byAddress.notBefore = std::max(byAddress.notBefore, now + request.wait);
  }
  Remove(ticket, now);
}

void LoginPenalty::Remove(Ticket ticket, TimePoint now) {
  Pending request = std::move(pending_.at(ticket));
  pending_.erase(ticket);
  Queue* byAddress = &addresses_.At(request.address);
  Queue* byAccount = request.failed ? &accounts_.At(request.account) : nullptr;
  for (Queue* queue : {byAddress, byAccount}) {
    if (queue == nullptr) continue;
    auto at = std::find(queue->waiting.begin(), queue->waiting.end(), ticket);
    if (at != queue->waiting.end()) queue->waiting.erase(at);
  }
  StartHead(byAddress, now);
  StartHead(byAccount, now);
}

void LoginPenalty::StartHead(Queue* queue, TimePoint now) {
  if (queue == nullptr || queue->waiting.empty()) return;
  const Ticket head = queue->waiting.front();
  if (Start(head, now)) {
    Pending& request = pending_.at(head);
    if (request.onTurn) request.onTurn(*request.due);
  }
}

std::size_t LoginPenalty::Addresses() const {
  std::lock_guard lock(mutex_);
  return addresses_.Size();
}

std::size_t LoginPenalty::Accounts() const {
  std::lock_guard lock(mutex_);
  return accounts_.Size();
}

std::size_t LoginPenalty::Waiting() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace ostrane
