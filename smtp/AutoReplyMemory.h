#pragma once

// Which senders each auto-responder has answered lately: a sender is answered
// at most once a day per responder, however much it sends (another
// responder's or a vacation program's replies included), so that two
// responders never keep answering each other.
//
// Kept in a small text file, so a restart keeps it: one line
// "<responder ID> <time> <sender>" per answer, the last line of a pair
// counting, and a time of 0 taking an answer back. Each change appends its
// line; once the file holds twice the entries (or half its size bound), it is
// rewritten aside and renamed with only what is kept. Answers older than the
// period are dropped, and past kMostEntries the oldest go first. Only a
// regular file of at most kLargestFile bytes is read, never through a link,
// and only such a file is written: a FIFO, a link or a device under the name
// leaves the memory to this run. Shared by every session of the server; any
// thread.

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
  ~AutoReplyMemory();
  AutoReplyMemory(const AutoReplyMemory&) = delete;
  AutoReplyMemory& operator=(const AutoReplyMemory&) = delete;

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
  // Appends the line of one change, or rewrites the file when it is due.
  void Save(const Key& key, std::time_t when);
  void Rewrite();
  void CloseFile();

  std::mutex mutex_;
  const std::string path_;
  const std::size_t mostEntries_;
  bool loaded_ = false;
  std::map<Key, std::time_t> answered_;
  std::set<std::pair<std::time_t, Key>> byAge_;  // the same entries, oldest first
  int appendFd_ = -1;        // the file, open to append; -1: rewritten at the next change
  std::size_t fileLines_ = 0;
  std::size_t fileBytes_ = 0;
};

}  // namespace ostrane
