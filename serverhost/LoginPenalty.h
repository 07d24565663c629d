#pragma once

// How long the answer to a password waits: one table per server, shared by
// every session, so that guessing gets no faster with the number of
// connections or client addresses a guesser uses.
//
// Answers wait their turn in arrival order, in two kinds of queue:
// - per client address: after a wrong password the address waits (2 s,
//   doubling with each further failure up to 15 s) before the answer to that
//   failure, and its next answer comes no earlier; a right password clears
//   the address. Other addresses are never slowed.
// - per account: wrong answers for one account go out at most one a second,
//   whatever addresses they come from. Right passwords do not
//   queue here, so the account's owner at an address without failures is
//   answered at once while guessers wait: a penalty, never a lockout.
// A request whose session ends leaves its queues, so it holds up no one; a
// wrong password still counts against its address (hanging up gains a
// guesser nothing).
//
// Nobody polls: a request learns the time its answer is due either when it
// is asked or, later, through its callback, called by whoever answered or
// withdrew the request before it. Both tables are bounded: when one is full,
// the entry not heard from for the longest time among those without waiting
// requests is forgotten.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrane {

// The waits before answers to passwords; tests make them short.
struct LoginWaits {
  std::chrono::milliseconds first{2000};       // after an address's first failure
  std::chrono::milliseconds longest{15000};    // doubling up to this
  std::chrono::milliseconds perAccount{1000};  // between two wrong answers for one account
};

class LoginPenalty {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Ticket = std::uint64_t;

  using Waits = LoginWaits;
  static constexpr std::size_t kMaxEntries = 4096;  // per table, besides those with waiting requests

  // Called with the table locked, on the thread that let the request's turn
  // come, with the time the answer is due. It must only hand the time over
  // (post it to the request's own thread) and return.
  using TurnCallback = std::function<void(TimePoint due)>;

  struct Request {
    Ticket ticket = 0;
    std::optional<TimePoint> due;  // known at once: its turn has come already
  };

  explicit LoginPenalty(Waits waits = {}) : waits_(waits) {}

  // Queues the answer to a password for `account` that was wrong (`failed`)
  // or right, from `address`. When its turn has not come yet, `onTurn` is
  // called once it has.
  Request Ask(std::string_view address, std::string_view account, bool failed, TurnCallback onTurn,
              TimePoint now);
  // The answer of `ticket` went out: the next requests of its queues get their turn.
  void Answered(Ticket ticket, TimePoint now);
  // The session of `ticket` ended before its answer went out.
  void Withdraw(Ticket ticket, TimePoint now);

  const Waits& waits() const { return waits_; }
  std::size_t Addresses() const;
  std::size_t Accounts() const;
  std::size_t Waiting() const;  // requests not answered yet

 private:
  // One address or one account: its waiting requests in arrival order, and
  // when its next answer may go out.
  struct Queue {
    std::string key;
    std::deque<Ticket> waiting;
    std::chrono::milliseconds lastWait{0};  // of the address's last failure (0: none)
    TimePoint notBefore{};
  };

  // Queues by key, bounded, the one heard from last at the front.
  class Table {
   public:
    Queue& Get(std::string_view key);  // made (and touched) when needed
    Queue& At(std::string_view key);  // one that holds a waiting request
    // Forgets the entry when it holds neither waiting requests nor a failure.
    void DropIfIdle(std::string_view key);
    std::size_t Size() const { return entries_.size(); }

   private:
    using Entries = std::list<Queue>;
    Entries entries_;
    std::unordered_map<std::string_view, Entries::iterator> byKey_;
  };

  struct Pending {
    std::string address;
    std::string account;
    bool failed = false;
    std::chrono::milliseconds wait{0};  // a wrong password's own wait
    TimePoint arrival{};
    std::optional<TimePoint> due;
    // The queues' next times before this request took its turn.
    TimePoint addressBefore{};
    TimePoint accountBefore{};
    TurnCallback onTurn;
  };

  // Gives `ticket` its due time when it heads its queues; false when it does not yet.
  bool Start(Ticket ticket, TimePoint now);
  // Takes `ticket` out of its queues and lets the requests now at their heads start.
  void Remove(Ticket ticket, TimePoint now);
  void StartHead(Queue* queue, TimePoint now);

  const Waits waits_;
  mutable std::mutex mutex_;
  Ticket nextTicket_ = 1;
  std::unordered_map<Ticket, Pending> pending_;
  Table addresses_;
  Table accounts_;
};

}  // namespace ostrane
