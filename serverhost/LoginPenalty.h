#pragma once

// When the answer to a password may go out: one table per server, shared by
// every session, so that guessing gets no faster with the number of
// connections or client addresses a guesser uses.
//
// The time an answer takes tells a guesser nothing that waiting for the
// answer would not: when a PASS is answered depends on its client address,
// its account and what was answered before, never on whether this password
// is right. A guesser that hangs up after a short silence and takes the
// silence for "wrong" learns nothing from it, since a right password from
// its address stays silent just as long.
//
// A request passes two turns, each in arrival order:
// - its client address's: the address's requests are answered one after the
//   other, and after a failure its next answer waits (2 s, doubling with each
//   further failure up to 15 s). A right password clears the address. A
//   request withdrawn before its answer (the client hung up) counts as a
//   failure, right or wrong: hanging up neither spares the address its wait
//   nor shows by what follows what the answer would have been.
// - its account's, unless the address has logged in to that account before
//   its address's turn came (by then its earlier requests are answered):
//   the account's answers, right or wrong, go out one a second at most,
//   however many addresses ask. A request withdrawn while it waits leaves the
//   queue without moving the account's next answer any earlier. For an account
//   nobody guesses the turn is at once; while it is being guessed, its owner at
//   an address that logged in before is still answered at once.
//
// Nobody polls: a request learns the time of its next turn either when it
// asks or, later, through its callback, called by whoever answered or
// withdrew the request before it; when that time has come it reports so
// (Reached) and learns whether it may be answered or waits for its next turn.
//
// All tables are bounded, and what they forget when full is forgotten towards
// the safe side: a full table first forgets entries whose waits have all
// passed; an address forgotten loses only its own wait (its requests still
// take the account's turn), and an address's logins forgotten make it one
// that never logged in.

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
  std::chrono::milliseconds perAccount{1000};  // between two answers of one account's turn
};

class LoginPenalty {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Ticket = std::uint64_t;

  using Waits = LoginWaits;
  // Per table, besides those with waiting requests: beyond kMaxEntries an
  // entry is forgotten for each one made, one whose waits have all passed,
  // or, once kHardMaxEntries are there, the one heard from least recently.
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::size_t kHardMaxEntries = 4 * kMaxEntries;
  static constexpr std::size_t kMaxLogins = 16384;  // addresses remembered as having logged in to an account

  // Called with the table locked, on the thread that let the request's turn
  // come, with the time its turn comes. It must only hand the time over (post
  // it to the request's own thread) and return.
  using TurnCallback = std::function<void(TimePoint due)>;

  struct Request {
    Ticket ticket = 0;
    std::optional<TimePoint> due;  // known at once: the time of its first turn
  };

  explicit LoginPenalty(Waits waits = {}) : waits_(waits) {}

  // Queues the answer to a password for `account` from `address`. Whether it
  // is right is not asked: it is known, and counts, only once the answer went
  // out (the account may change while the answer waits), or the request was
  // withdrawn.
  Request Ask(std::string_view address, std::string_view account, TurnCallback onTurn, TimePoint now);
  // The time last told for `ticket` has come. Returns the time its answer is
  // due when that is known (at or before `now`: answer it now), or nothing
  // when its callback will tell the time of its next turn.
  std::optional<TimePoint> Reached(Ticket ticket, TimePoint now);
  // The answer of `ticket` went out, a refusal (`failed`) or a login: the next
  // requests of its queues get their turn.
  void Answered(Ticket ticket, TimePoint now, bool failed);
  // The session of `ticket` ended before its answer went out.
  void Withdraw(Ticket ticket, TimePoint now);

  const Waits& waits() const { return waits_; }
  std::size_t Addresses() const;
  std::size_t Accounts() const;
  std::size_t Logins() const;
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
    Queue& Get(std::string_view key, TimePoint now);  // made (and touched) when needed
    Queue& At(std::string_view key);   // one that holds a waiting request
    void Touch(std::string_view key);
    // Forgets the entry when it holds no waiting request, no failure and no wait still to come.
    void DropIfIdle(std::string_view key, TimePoint now);
    std::size_t Size() const { return entries_.size(); }

   private:
    static constexpr std::size_t kForgetScan = 64;  // entries without waiting requests looked at from the end
    void Forget(TimePoint now);

    using Entries = std::list<Queue>;
    Entries entries_;
    std::unordered_map<std::string_view, Entries::iterator> byKey_;
  };

  // Keys remembered, bounded, the one remembered last at the front.
  class RecentKeys {
   public:
    explicit RecentKeys(std::size_t most) : most_(most) {}
    bool Contains(const std::string& key) const { return byKey_.count(key) != 0; }
    void Remember(const std::string& key);
    std::size_t Size() const { return keys_.size(); }

   private:
    std::size_t most_;
    std::list<std::string> keys_;
    std::unordered_map<std::string_view, std::list<std::string>::iterator> byKey_;
  };

  struct Pending {
    std::string address;
    std::string account;
    bool skipsAccountTurn = false;  // the address had logged in to the account when its address's turn came
    bool inAccountQueue = false;   // its address's turn has passed
    std::optional<TimePoint> due;  // of the turn it waits for, once that turn is given
    TurnCallback onTurn;
  };

  enum class Turn { kAddress, kAccount };

  static std::string LoginKey(std::string_view address, std::string_view account);
  // Gives the head of `queue` the time of its turn; `callBack`: tells it
  // through its callback (else the caller hands the time over).
  void GiveTurn(Queue& queue, Turn turn, TimePoint now, bool callBack);
  // Takes `ticket` out of its queues and lets the requests now at their heads
  // have their turn; `loggedIn`: its answer went out and was a login.
  void Leave(Ticket ticket, TimePoint now, bool answered, bool loggedIn);
  void CountFailure(Queue& address, TimePoint now) const;

  const Waits waits_;
  mutable std::mutex mutex_;
  Ticket nextTicket_ = 1;
  std::unordered_map<Ticket, Pending> pending_;
  Table addresses_;
  Table accounts_;
  RecentKeys logins_{kMaxLogins};
};

}  // namespace ostrane
