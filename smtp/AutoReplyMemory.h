#pragma once

// Which senders each auto-responder has answered lately: a sender is answered
// at most once a day per responder, however much it sends (another
// responder's or a vacation program's replies included), so that two
// responders never keep answering each other.
//
// Kept in a small text file (one line "<responder ID> <time> <sender>" per
// answer), rewritten aside and renamed, so a restart keeps it; answers older
// than the period are dropped, and past kMostEntries the oldest go first.
// Shared by every session of the server; any thread.

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace ostrane {

class AutoReplyMemory {
 public:
  static constexpr std::chrono::seconds kPeriod = std::chrono::hours(24);
  static constexpr std::size_t kMostEntries = 4096;

  explicit AutoReplyMemory(std::string filePath, std::size_t mostEntries = kMostEntries);

  // True, and noted, when `responderId` has not answered `sender` (in any
  // case) within the period before `now`.
  bool Claim(long responderId, const std::string& sender, std::time_t now);
  // Takes back a claim whose reply was not sent after all.
  void Release(long responderId, const std::string& sender);

 private:
  using Key = std::pair<long, std::string>;
  void LoadOnce();
  void Prune(std::time_t now);
  void Save() const;

  std::mutex mutex_;
  const std::string path_;
  const std::size_t mostEntries_;
  bool loaded_ = false;
  std::map<Key, std::time_t> answered_;
};

}  // namespace ostrane
