#pragma once

// Answers of the name server kept for their time to live, shared by the
// lookups of every session: a domain's thousands of recipients cost one MX
// question, not one per recipient. Keyed by name (case-insensitive) and type.
// A reply without answers (no such record, no such domain) is kept for a
// short fixed time; a failed exchange is never kept. Bounded: when full, the
// expired entries go, then the ones closest to expiring.
// Safe to use from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrane {

class DnsCache {
 public:
  struct Limits {
    std::size_t entries = 4096;
    std::chrono::seconds longest{3600};  // no answer is kept longer, whatever its TTL
    std::chrono::seconds negative{60};   // how long "nothing there" is kept
  };

  DnsCache() : DnsCache(Limits{}) {}
  explicit DnsCache(Limits limits) : limits_(limits) {}
  DnsCache(const DnsCache&) = delete;
  DnsCache& operator=(const DnsCache&) = delete;

  // The results kept for `name` and `type`, when they have not expired.
  std::optional<std::vector<std::string>> Find(const std::string& name, std::uint16_t type);
  // Keeps `results` for `ttl` seconds (bounded by Limits::longest); an empty
  // `results` is a negative answer and is kept for Limits::negative. A TTL of
  // 0 keeps nothing.
  void Store(const std::string& name, std::uint16_t type, std::vector<std::string> results,
             std::chrono::seconds ttl);
  std::size_t Size() const;

 private:
  using Key = std::pair<std::string, std::uint16_t>;
  struct Entry {
    std::vector<std::string> results;
    std::chrono::steady_clock::time_point expires;
  };
  static Key MakeKey(const std::string& name, std::uint16_t type);
  void MakeRoom(std::chrono::steady_clock::time_point now);

  const Limits limits_;
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
};

}  // namespace ostrane
