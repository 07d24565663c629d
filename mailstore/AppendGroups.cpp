#include "mailstore/AppendGroups.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_set>

namespace ostrane {
namespace {

// A stop is looked at this often while a delivery waits in line.
constexpr std::chrono::milliseconds kStopLook{20};

}  // namespace

AppendGroups& AppendGroups::OfProcess() {
  // Never destroyed: sessions may still deliver while the process ends.
  static AppendGroups* groups = new AppendGroups(MailboxSlots::OfProcess());
  return *groups;
}

AppendGroups::Outcome AppendGroups::Commit(GroupDelivery& delivery, const std::atomic<bool>* stop) {
  delivery.committed = false;
  Waiting me{&delivery};
  std::unique_lock<std::mutex> lock(mutex_);
  line_.push_back(&me);
  for (;;) {
    if (me.state == Waiting::State::kCommitted) return Outcome::kCommitted;
    if (me.state == Waiting::State::kAlone) return Outcome::kAlone;
    if (!leading_) {
      Lead(lock);
      continue;
    }
    if (me.state == Waiting::State::kWaiting && stop && stop->load()) {
      line_.erase(std::find(line_.begin(), line_.end(), &me));
      return Outcome::kStopped;
    }
    changed_.wait_for(lock, kStopLook);
  }
}

std::vector<AppendGroups::Waiting*> AppendGroups::Gather(std::size_t room, std::size_t& mailboxes) {
  // Counted first, taken from the line after: an allocation that fails
  // leaves the line as it was.
  std::vector<Waiting*> group;
  group.reserve(line_.size());
  std::unordered_set<std::string> paths;
  std::size_t fitting = 0;
  for (Waiting* next : line_) {
    const GroupDelivery& delivery = *next->delivery;
    std::size_t added = 0;
    for (std::size_t index : *delivery.order) added += paths.count((*delivery.mailboxes)[index].LockPath()) == 0;
    if (paths.size() + added > room) break;
    for (std::size_t index : *delivery.order) paths.insert((*delivery.mailboxes)[index].LockPath());
    ++fitting;
  }
  if (fitting == 0 && !line_.empty()) {
    line_.front()->state = Waiting::State::kAlone;  // too large for the room there is now
    line_.pop_front();
  }
  for (; fitting > 0; --fitting) {
    line_.front()->state = Waiting::State::kTaken;
    group.push_back(line_.front());
    line_.pop_front();
  }
  mailboxes = paths.size();
  return group;
}

void AppendGroups::Lead(std::unique_lock<std::mutex>& lock) {
  std::size_t mailboxes = 0;
  const std::vector<Waiting*> group = Gather(slots_.Free(), mailboxes);
  if (group.empty()) {
    changed_.notify_all();  // one handed back to be delivered alone
    return;
  }
  leading_ = true;
  lock.unlock();
  try {
    std::vector<GroupDelivery*> deliveries;
    for (Waiting* waiting : group) deliveries.push_back(waiting->delivery);
    // Room was there a moment ago; taken now without waiting, or the group
    // is handed back whole.
    MailboxSlots::Held held;
    if (slots_.Take(mailboxes, std::chrono::milliseconds(0), held)) CommitGroup(deliveries);
  } catch (...) {
    // Out of memory before anything was written: each is delivered alone.
    for (Waiting* waiting : group) waiting->delivery->committed = false;
  }
  lock.lock();
  for (Waiting* waiting : group) {
    waiting->state = waiting->delivery->committed ? Waiting::State::kCommitted : Waiting::State::kAlone;
  }
  leading_ = false;
  changed_.notify_all();
}

}  // namespace ostrane
