#include "serverhost/LoginPenalty.h"

#include <algorithm>

namespace ostrane {

LoginPenalty::Queue& LoginPenalty::Table::Get(std::string_view key, TimePoint now) {
  auto found = byKey_.find(key);
  if (found != byKey_.end()) {
    entries_.splice(entries_.begin(), entries_, found->second);
    return entries_.front();
  }
  if (entries_.size() >= kMaxEntries) Forget(now);
  Queue made;
  made.key = std::string(key);
  entries_.push_front(std::move(made));
  byKey_.emplace(entries_.front().key, entries_.begin());
  return entries_.front();
}

void LoginPenalty::Table::Forget(TimePoint now) {
  // Entries with waiting requests stay: their number is bounded by the sessions.
  auto victim = entries_.end();
  std::size_t looked = 0;
  for (auto it = entries_.rbegin(); it != entries_.rend() && looked < kForgetScan; ++it) {
    if (!it->waiting.empty()) continue;
    ++looked;
    if (it->notBefore <= now) {
      victim = std::next(it).base();  // forgetting it changes no time to come
      break;
    }
  }
  if (victim == entries_.end()) {
    // Every entry near the end still holds a wait: the table grows, up to its
    // hard bound, rather than let a flood of others cut one short.
    if (entries_.size() < kHardMaxEntries) return;
    auto idle = std::find_if(entries_.rbegin(), entries_.rend(), [](const Queue& q) { return q.waiting.empty(); });
    if (idle == entries_.rend()) return;
    victim = std::next(idle).base();
  }
  byKey_.erase(victim->key);
  entries_.erase(victim);
}

void LoginPenalty::Table::Touch(std::string_view key) {
  auto found = byKey_.find(key);
  if (found != byKey_.end()) entries_.splice(entries_.begin(), entries_, found->second);
}

void LoginPenalty::Table::DropIfIdle(std::string_view key, TimePoint now) {
  auto found = byKey_.find(key);
  if (found == byKey_.end()) return;
  const Queue& queue = *found->second;
  if (!queue.waiting.empty() || queue.lastWait.count() != 0 || queue.notBefore > now) return;
  Entries::iterator entry = found->second;
  byKey_.erase(found);
  entries_.erase(entry);
}

LoginPenalty::Queue& LoginPenalty::Table::At(std::string_view key) { return *byKey_.at(key); }

void LoginPenalty::RecentKeys::Remember(const std::string& key) {
  auto found = byKey_.find(key);
  if (found != byKey_.end()) {
    keys_.splice(keys_.begin(), keys_, found->second);
    return;
  }
  if (keys_.size() >= most_) {
    byKey_.erase(keys_.back());
    keys_.pop_back();
  }
  keys_.push_front(key);
  byKey_.emplace(keys_.front(), keys_.begin());
}

std::string LoginPenalty::LoginKey(std::string_view address, std::string_view account) {
  std::string key(address);
  key += '\n';
  key += account;
  return key;
}

LoginPenalty::Request LoginPenalty::Ask(std::string_view address, std::string_view account, TurnCallback onTurn,
                                        TimePoint now) {
  std::lock_guard lock(mutex_);
  const Ticket ticket = nextTicket_++;
  Pending request;
  request.address = std::string(address);
  request.account = std::string(account);
  request.onTurn = std::move(onTurn);
  Pending& asked = pending_.emplace(ticket, std::move(request)).first->second;
  Queue& byAddress = addresses_.Get(address, now);
  byAddress.waiting.push_back(ticket);
  GiveTurn(byAddress, Turn::kAddress, now, false);
  return Request{ticket, asked.due};
}

std::optional<LoginPenalty::TimePoint> LoginPenalty::Reached(Ticket ticket, TimePoint now) {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(ticket);
  if (found == pending_.end()) return std::nullopt;
  Pending& request = found->second;
  if (!request.due || *request.due > now) return request.due;
  if (request.skipsAccountTurn || request.inAccountQueue) return request.due;
  // The address's turn has come, so its earlier requests have all been
  // answered: whether it logged in to the account before is decided now, by
  // what the address did before, never by this password. (Sessions of one
  // owner opened together then wait for one account turn, not one each.)
  if (logins_.Contains(LoginKey(request.address, request.account))) {
    request.skipsAccountTurn = true;
    return request.due;
  }
  // The account's turn is next.
  request.inAccountQueue = true;
  request.due.reset();
  Queue& byAccount = accounts_.Get(request.account, now);
  byAccount.waiting.push_back(ticket);
  GiveTurn(byAccount, Turn::kAccount, now, false);
  return request.due;
}

void LoginPenalty::GiveTurn(Queue& queue, Turn turn, TimePoint now, bool callBack) {
  if (queue.waiting.empty()) return;
  Pending& head = pending_.at(queue.waiting.front());
  // Has it already, or has passed its address's turn and waits for its account's.
  if (head.due || (turn == Turn::kAddress && head.inAccountQueue)) return;
  head.due = std::max(now, queue.notBefore);
  if (callBack && head.onTurn) head.onTurn(*head.due);
}

void LoginPenalty::CountFailure(Queue& address, TimePoint now) const {
  address.lastWait = address.lastWait.count() == 0 ? waits_.first : std::min(address.lastWait * 2, waits_.longest);
  address.notBefore = std::max(address.notBefore, now + address.lastWait);
}

void LoginPenalty::Answered(Ticket ticket, TimePoint now, bool failed) {
  std::lock_guard lock(mutex_);
  Leave(ticket, now, true, !failed);
}

void LoginPenalty::Withdraw(Ticket ticket, TimePoint now) {
  std::lock_guard lock(mutex_);
  Leave(ticket, now, false, false);
}

void LoginPenalty::Leave(Ticket ticket, TimePoint now, bool answered, bool loggedIn) {
  auto found = pending_.find(ticket);
  if (found == pending_.end()) return;
  Pending request = std::move(found->second);
  pending_.erase(found);
  auto drop = [ticket](Queue& queue) {
    auto at = std::find(queue.waiting.begin(), queue.waiting.end(), ticket);
    if (at != queue.waiting.end()) queue.waiting.erase(at);
  };

  if (request.inAccountQueue) {
    Queue& byAccount = accounts_.At(request.account);
    drop(byAccount);
    // Only an answer that went out moves the account's next turn: one
    // withdrawn gives its turn to the next request, no earlier than it came.
    if (answered) {
      byAccount.notBefore = std::max(byAccount.notBefore, now + waits_.perAccount);
      accounts_.Touch(request.account);
    }
    GiveTurn(byAccount, Turn::kAccount, now, true);
    accounts_.DropIfIdle(request.account, now);
  }

  Queue& byAddress = addresses_.At(request.address);
  drop(byAddress);
  if (loggedIn) {
    byAddress.lastWait = {};
    byAddress.notBefore = std::min(byAddress.notBefore, now);
    logins_.Remember(LoginKey(request.address, request.account));
  } else {
    CountFailure(byAddress, now);
  }
  GiveTurn(byAddress, Turn::kAddress, now, true);
  addresses_.DropIfIdle(request.address, now);
}

std::size_t LoginPenalty::Addresses() const {
  std::lock_guard lock(mutex_);
  return addresses_.Size();
}

std::size_t LoginPenalty::Accounts() const {
  std::lock_guard lock(mutex_);
  return accounts_.Size();
}

std::size_t LoginPenalty::Logins() const {
  std::lock_guard lock(mutex_);
  return logins_.Size();
}

std::size_t LoginPenalty::Waiting() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace ostrane
