#pragma once

// Turns at mailbox locks among the threads of this process. A mailbox lock
// held by another delivery of this process is waited for here, in the order
// the waiters came, and handed on the moment its holder lets go, instead of
// by tries between pauses (which serve no one in order and leave the lock
// free between a release and the next try). The file lock is still taken
// after the turn: other processes know nothing of the turns.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ostrane {

class LockTurns {
 public:
  // The one table of this process.
  static LockTurns& OfProcess();

  // A turn taken by Take, ended when it goes.
  class Turn {
   public:
    Turn() = default;
    Turn(Turn&& other) noexcept : owner_(other.owner_), path_(std::move(other.path_)), ticket_(other.ticket_) {
      other.owner_ = nullptr;
    }
    Turn& operator=(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { End(); }
    void End();

   private:
    friend class LockTurns;
    LockTurns* owner_ = nullptr;
    std::string path_;
    std::uint64_t ticket_ = 0;
  };

  // Waits up to `limit` until every thread that asked for `path` before is
  // done with it; false when the turn did not come in time, or `stop` (when
  // given) was set meanwhile.
  bool Take(const std::string& path, std::chrono::milliseconds limit, Turn& out,
            const std::atomic<bool>* stop = nullptr);
  // The turns asked for at `path` and not ended, the one held included.
  std::size_t Asked(const std::string& path);

 private:
  struct Line {
    std::deque<std::uint64_t> tickets;  // the turn's holder first, then its waiters
    std::condition_variable moved;
  };
  void Leave(const std::string& path, std::uint64_t ticket);

  std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Line>> lines_;
  std::uint64_t nextTicket_ = 0;
};

}  // namespace ostrane
