#include "mailstore/MailboxSlots.h"

#include <algorithm>
#include <sys/resource.h>

namespace ostrane {

MailboxSlots& MailboxSlots::OfProcess() {
  // Never destroyed: sessions may still deliver while the process ends.
  static MailboxSlots* slots = new MailboxSlots;
  return *slots;
}

MailboxSlots::Held& MailboxSlots::Held::operator=(Held&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    count_ = other.count_;
    other.owner_ = nullptr;
  }
  return *this;
}

void MailboxSlots::Held::Release() {
  if (owner_ == nullptr) return;
  owner_->Give(count_);
  owner_ = nullptr;
}

std::size_t MailboxSlots::Capacity() const {
  if (fixedCapacity_ > 0) return fixedCapacity_;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  // The other half stays for sessions, spools, the database and the queue.
  const rlim_t slots = limit.rlim_cur / 2 / kDescriptorsPerMailbox;
  return static_cast<std::size_t>(std::clamp<rlim_t>(slots, 1, 1 << 20));
}

std::size_t MailboxSlots::InUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inUse_;
}

std::size_t MailboxSlots::Free() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t capacity = Capacity();
  return queue_.empty() && inUse_ < capacity ? capacity - inUse_ : 0;
}

std::size_t MailboxSlots::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

bool MailboxSlots::Take(std::size_t mailboxes, std::chrono::milliseconds limit, Held& out,
                        const std::atomic<bool>* stop) {
  out.Release();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> lock(mutex_);
  const unsigned long long ticket = nextTicket_++;
  queue_.push_back(ticket);
  std::size_t wanted = 0;
  // The first in line takes its slots once they are free; those behind it wait
  // their turn even when theirs would fit, so a large request is not passed
  // over for ever.
  auto mine = [&] {
    wanted = std::max<std::size_t>(1, std::min(mailboxes, Capacity()));
    return queue_.front() == ticket && inUse_ + wanted <= Capacity();
  };
  // A stop is looked at every few milliseconds.
  bool served = mine();
  while (!served && !(stop && stop->load()) && std::chrono::steady_clock::now() < deadline) {
    changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    served = mine();
  }
  queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
  if (served) {
    inUse_ += wanted;
    out.owner_ = this;
    out.count_ = wanted;
  }
  lock.unlock();
  // The next in line may now be first, or fit.
  changed_.notify_all();
  return served;
}

void MailboxSlots::Give(std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inUse_ -= std::min(count, inUse_);
  }
  changed_.notify_all();
}

}  // namespace ostrane
