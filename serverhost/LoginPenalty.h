#pragma once

// How long a client address waits for the answer to a password: shared by
// every session of a server, so that guessing does not get faster with the
// number of connections a guesser opens.
//
// Answers to one address's passwords are given one at a time: after a wrong
// password the address waits (2 s, doubling with each further failure up to
// 15 s) before any of its sessions gets its next answer, the answer to that
// failure included; a right password clears the address. Other addresses are
// never slowed. The table is bounded: when it is full, the address not heard
// from for the longest time is forgotten.

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrane {

class LoginPenalty {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstWait{2000};
  static constexpr std::chrono::milliseconds kLongestWait{15000};
  static constexpr std::size_t kMaxAddresses = 4096;

  // The outcome of asking for an address's turn to answer a password.
  struct Turn {
    // Taken: the answer goes out after `wait` (0 after a right password).
    // Not taken: another answer of the address comes first; ask again after `wait`.
    bool taken = false;
    std::chrono::milliseconds wait{0};
  };

  // Asks for `address`'s turn to answer a password that was wrong (`failed`)
  // or right, and records the outcome when the turn is taken.
  Turn TakeTurn(std::string_view address, bool failed, Clock::time_point now = Clock::now());

  std::size_t Addresses() const;

 private:
  struct Entry {
    std::string address;
    std::chrono::milliseconds wait{0};  // the last failure's
    Clock::time_point nextAnswer{};
  };
  using Entries = std::list<Entry>;  // the address heard from last at the front

  Entry& Find(std::string_view address);

  mutable std::mutex mutex_;
  Entries entries_;
  std::unordered_map<std::string_view, Entries::iterator> byAddress_;
};

}  // namespace ostrane
