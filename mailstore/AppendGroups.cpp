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
  std::vector<std::string> own;  // each mailbox once
  for (std::size_t index : *delivery.order) own.push_back((*delivery.mailboxes)[index].LockPath());
  std::unique_lock<std::mutex> lock(mutex_);
  const bool meets = std::any_of(own.begin(), own.end(), [&](const std::string& path) {
    return writing_.count(path) != 0 || waiting_.count(path) != 0;
  });
  if (!meets && !roomAwaited_ && own.size() <= slots_.Free()) {
    // Nothing in line or being written names its mailboxes: a group of its
    // own, at once, without looking through the line.
    me.state = Waiting::State::kTaken;
    Write(lock, {&me}, own, &me);
  } else {
    CountWaiting(delivery, +1);
    try {
      line_.push_back(&me);
    } catch (...) {
      CountWaiting(delivery, -1);
      throw;
    }
    if (!meets) worthLooking_ = true;  // only room holds it back
  }
  for (;;) {
    if (me.state == Waiting::State::kCommitted) return Outcome::kCommitted;
    if (me.state == Waiting::State::kAlone) return Outcome::kAlone;
    if (me.state == Waiting::State::kWaiting && Lead(lock, &me)) continue;
    if (me.state == Waiting::State::kWaiting && stop && stop->load()) {
      line_.erase(std::find(line_.begin(), line_.end(), &me));
      CountWaiting(delivery, -1);
      worthLooking_ = true;  // those behind it may go now
      changed_.notify_all();
      return Outcome::kStopped;
    }
    changed_.wait_for(lock, kStopLook);
  }
}

void AppendGroups::CountWaiting(const GroupDelivery& delivery, int change) {
  for (std::size_t index : *delivery.order) {
    const std::string& path = (*delivery.mailboxes)[index].LockPath();
    if (change > 0) {
      ++waiting_[path];
    } else if (auto found = waiting_.find(path); found != waiting_.end() && --found->second == 0) {
      waiting_.erase(found);
    }
  }
}

std::size_t AppendGroups::InLine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return line_.size();
}

std::vector<AppendGroups::Waiting*> AppendGroups::Gather(std::vector<std::string>& paths, bool& handedBack) {
  // Counted first, taken from the line after: an allocation that fails
  // leaves the line as it was.
  handedBack = false;
  // Until a group ends or the line changes, a second look would find the same.
  worthLooking_ = false;
  roomAwaited_ = false;
  const std::size_t room = slots_.Free();
  std::vector<Waiting*> group;
  std::unordered_set<std::string> taken;
  std::unordered_set<std::string> passed;  // mailboxes of deliveries left waiting before
  bool full = false;
  for (Waiting* next : line_) {
    const GroupDelivery& delivery = *next->delivery;
    bool meets = false;
    std::size_t added = 0;
    for (std::size_t index : *delivery.order) {
      const std::string& path = (*delivery.mailboxes)[index].LockPath();
      meets = meets || writing_.count(path) != 0 || passed.count(path) != 0;
      added += taken.count(path) == 0;
    }
    if (meets) {
      for (std::size_t index : *delivery.order) passed.insert((*delivery.mailboxes)[index].LockPath());
      continue;
    }
    if (taken.size() + added > room) {
      full = true;
      roomAwaited_ = true;
      break;
    }
    for (std::size_t index : *delivery.order) taken.insert((*delivery.mailboxes)[index].LockPath());
    group.push_back(next);
  }
  if (group.empty()) {
    // Too large for the room there is now, while nothing else holds any.
    if (full && groups_ == 0 && !line_.empty()) {
      line_.front()->state = Waiting::State::kAlone;
      CountWaiting(*line_.front()->delivery, -1);
      line_.pop_front();
      handedBack = true;
      worthLooking_ = true;
    }
    return group;
  }
  paths.assign(taken.begin(), taken.end());
  for (Waiting* waiting : group) {
    waiting->state = Waiting::State::kTaken;
    CountWaiting(*waiting->delivery, -1);
  }
  line_.erase(std::remove_if(line_.begin(), line_.end(),
                             [](const Waiting* waiting) { return waiting->state == Waiting::State::kTaken; }),
              line_.end());
  return group;
}

bool AppendGroups::Lead(std::unique_lock<std::mutex>& lock, const Waiting* self) {
  if (!worthLooking_) return false;
  std::vector<std::string> paths;
  bool handedBack = false;
  std::vector<Waiting*> group;
  try {
    group = Gather(paths, handedBack);
  } catch (...) {
    // Out of memory while looking: the line is as it was; looked at again
    // after the next wait.
    worthLooking_ = true;
    return false;
  }
  if (group.empty()) {
    if (handedBack) changed_.notify_all();  // one handed back to be delivered alone
    return handedBack;
  }
  Write(lock, group, paths, self);
  return true;
}

void AppendGroups::Write(std::unique_lock<std::mutex>& lock, const std::vector<Waiting*>& group,
                         const std::vector<std::string>& paths, const Waiting* self) {
  // Room was there a moment ago; taken now without waiting (so with the
  // mutex held), or the group is handed back whole.
  MailboxSlots::Held held;
  const bool room = slots_.Take(paths.size(), std::chrono::milliseconds(0), held);
  try {
    writing_.insert(paths.begin(), paths.end());
  } catch (...) {
    // Out of memory: none of its mailboxes is marked, each is delivered alone.
    for (const std::string& path : paths) writing_.erase(path);
    for (Waiting* waiting : group) waiting->state = Waiting::State::kAlone;
    worthLooking_ = true;
    changed_.notify_all();
    return;
  }
  ++groups_;
  lock.unlock();
  try {
    std::vector<GroupDelivery*> deliveries;
    for (Waiting* waiting : group) deliveries.push_back(waiting->delivery);
    if (room) commit_(deliveries);
  } catch (...) {
    // Out of memory before anything was written: each is delivered alone.
    for (Waiting* waiting : group) waiting->delivery->committed = false;
  }
  held.Release();
  lock.lock();
  for (const std::string& path : paths) writing_.erase(path);
  --groups_;
  // Those in line that name none of its mailboxes could not go before and
  // cannot now, unless they wait for room.
  if (roomAwaited_ || std::any_of(paths.begin(), paths.end(),
                                  [&](const std::string& path) { return waiting_.count(path) != 0; })) {
    worthLooking_ = true;
  }
  bool othersToTell = worthLooking_;
  for (Waiting* waiting : group) {
    waiting->state = waiting->delivery->committed ? Waiting::State::kCommitted : Waiting::State::kAlone;
    othersToTell = othersToTell || waiting != self;
  }
  // Waking every delivery in line for a group that was only the caller's
  // would have each of them look for nothing.
  if (othersToTell) changed_.notify_all();
}

}  // namespace ostrane
