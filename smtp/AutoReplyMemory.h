#pragma once

// Which senders each auto-responder has answered lately: a sender is answered
// at most once a day per responder, however much it sends (another
// responder's or a vacation program's replies included), so that two
// responders never keep answering each other.
//
// Kept in a small text file (one line "<responder ID> <time> <sender>" per
// answer), rewritten aside and renamed, so a restart keeps it; answers older
// than the period are dropped, and past kMostEntries the oldest go first.
// Only a regular file of at most kLargestFile bytes is read, never through a
// link or a FIFO, and only a regular file is replaced: anything else under the
// name leaves the memory to this run. Shared by every session of the server;
// any thread. A claim returns once it is on disk; claims made while the file
// is being written go to disk together in the next write.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace ostrane {

class AutoReplyMemory {
 public:
  static constexpr std::chrono::seconds kPeriod = std::chrono::hours(24);
  static constexpr std::size_t kMostEntries = 4096;
  // Far more than kMostEntries lines of the longest addresses take.
  static constexpr std::size_t kLargestFile = 4 * 1024 * 1024;

  explicit AutoReplyMemory(std::string filePath, std::size_t mostEntries = kMostEntries);

  // True, and noted, when `responderId` has not answered `sender` (in any
  // case) within the period before `now`.
  bool Claim(long responderId, const std::string& sender, std::time_t now);
  // Takes back a claim whose reply was not sent after all.
  void Release(long responderId, const std::string& sender);

 private:
  using Key = std::pair<long, std::string>;
  void LoadOnce();
  void Note(const Key& key, std::time_t when);
  void Forget(const Key& key);
  void Prune(std::time_t now);
  std::string Content() const;
  // Writes the file unless a later write already holds change `change`.
  void SaveThrough(std::uint64_t change);

  std::mutex mutex_;  // the entries
  const std::string path_;
  const std::size_t mostEntries_;
  bool loaded_ = false;
  std::map<Key, std::time_t> answered_;
  std::set<std::pair<std::time_t, Key>> byAge_;  // the same entries, oldest first
  std::uint64_t changes_ = 0;

  std::mutex saveMutex_;  // one write at a time; taken before mutex_, never after
  std::uint64_t saved_ = 0;  // the last change written (or given up on)
};

}  // namespace ostrane
