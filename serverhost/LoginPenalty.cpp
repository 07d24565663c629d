#include "serverhost/LoginPenalty.h"

#include <algorithm>

namespace ostrane {

LoginPenalty::Turn LoginPenalty::TakeTurn(std::string_view address, bool failed, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto found = byAddress_.find(address);
  if (found != byAddress_.end()) {
    const Entry& entry = *found->second;
    if (now < entry.nextAnswer) {
      // Rounded up, so that the next try does not come a moment too early.
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(entry.nextAnswer - now);
      return {false, wait};
    }
  }
  if (!failed) {
    if (found != byAddress_.end()) {
      Entries::iterator entry = found->second;
      byAddress_.erase(found);
      entries_.erase(entry);
    }
    return {true, std::chrono::milliseconds(0)};
  }
  Entry& entry = Find(address);
  entry.wait = entry.wait.count() == 0 ? kFirstWait : std::min(entry.wait * 2, kLongestWait);
  entry.nextAnswer = now + entry.wait;
  return {true, entry.wait};
}

LoginPenalty::Entry& LoginPenalty::Find(std::string_view address) {
  auto found = byAddress_.find(address);
  if (found != byAddress_.end()) {
    entries_.splice(entries_.begin(), entries_, found->second);
    return entries_.front();
  }
  if (entries_.size() >= kMaxAddresses) {
    byAddress_.erase(entries_.back().address);
    entries_.pop_back();
  }
  entries_.push_front(Entry{std::string(address)});
  byAddress_.emplace(entries_.front().address, entries_.begin());
  return entries_.front();
}

std::size_t LoginPenalty::Addresses() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace ostrane
