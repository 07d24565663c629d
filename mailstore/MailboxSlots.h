#pragma once

// The process's budget of mailboxes held open at once by deliveries that
// append to several mailboxes as one step. Each mailbox held costs three
// descriptors (its lock, text and index files), so a message for many
// accounts, or many such messages at once, could otherwise use up the
// process's descriptors and refuse every session meanwhile.
//
// The budget is half the soft descriptor limit (read anew at every request,
// so a limit changed while the process runs counts at once) divided by three. A request takes all its slots at once or waits holding none, and
// requests are served in the order they came, so neither a waiting delivery
// nor a large one can be held up for ever by others. A request larger than
// the whole budget asks for the whole budget: every delivery fits alone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace ostrane {

class MailboxSlots {
 public:
  static constexpr std::size_t kDescriptorsPerMailbox = 3;

  // The one budget of this process.
  static MailboxSlots& OfProcess();

  // Slots taken by Take, given back when it ends.
  class Held {
   public:
    Held() = default;
    Held(Held&& other) noexcept : owner_(other.owner_), count_(other.count_) { other.owner_ = nullptr; }
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { Release(); }
    void Release();
    std::size_t Count() const { return owner_ ? count_ : 0; }

   private:
    friend class MailboxSlots;
    MailboxSlots* owner_ = nullptr;
    std::size_t count_ = 0;
  };

  // `capacity` 0: derived from the descriptor limit at each request.
  explicit MailboxSlots(std::size_t capacity = 0) : fixedCapacity_(capacity) {}

  // Takes slots for `mailboxes` (at most the whole budget), waiting up to
  // `limit` for them; false when they did not come free in time, or `stop`
  // (when given) was set meanwhile.
  bool Take(std::size_t mailboxes, std::chrono::milliseconds limit, Held& out,
            const std::atomic<bool>* stop = nullptr);

  // The budget's size now.
  std::size_t Capacity() const;
  std::size_t InUse() const;
  // Slots a request could take now without waiting: none while others wait.
  std::size_t Free() const;
  // Requests waiting for their slots.
  std::size_t Waiting() const;

 private:
  void Give(std::size_t count);

  const std::size_t fixedCapacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<unsigned long long> queue_;  // tickets of the waiting requests, first come first
  unsigned long long nextTicket_ = 0;
  std::size_t inUse_ = 0;
};

}  // namespace ostrane
