/*
 * Keeps name-server results per lower-cased name and record type until a steady-clock expiry, all
 * behind one mutex. Store turns the TTL or the negative limit into that expiry and makes room
 * before adding a new key, so the map stays within Limits::entries. Find drops an entry it finds
 * expired.
 */
#include "smtp/resolver/DnsCache.h"

#include "platform/loop/Clock.h"

#include <algorithm>
#include <cctype>

namespace ostrane {

// Lower-cases ASCII letters and drops one trailing dot, so "MX.Example.COM." and "mx.example.com"
// share a key, and "." becomes an empty name.
DnsCache::Key DnsCache::MakeKey(const std::string& name, std::uint16_t type) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!lower.empty() && lower.back() == '.') lower.pop_back();
  return {std::move(lower), type};
}

std::optional<std::vector<std::string>> DnsCache::Find(const std::string& name, std::uint16_t type) {
  const auto now = Clock::Get().Now();
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(MakeKey(name, type));
  if (found == entries_.end()) return std::nullopt;
  if (found->second.expires <= now) {
    entries_.erase(found);
    return std::nullopt;
  }
  return found->second.results;
}

void DnsCache::Store(const std::string& name, std::uint16_t type, std::vector<std::string> results,
                     std::chrono::seconds ttl) {
  if (limits_.entries == 0) return;
  // With the default limits, results with a TTL of 7200 are kept 3600 s, and an empty list is kept
  // 60 s whatever its TTL. Results with a TTL of 0 give a keep of 0 and return below without being
  // stored.
  std::chrono::seconds keep = results.empty() ? limits_.negative : std::min(ttl, limits_.longest);
  if (keep <= std::chrono::seconds::zero()) return;
  const auto now = Clock::Get().Now();
  Key key = MakeKey(name, type);
  std::lock_guard<std::mutex> lock(mutex_);
  // Replacing an existing key leaves the size unchanged, so only a new key needs room.
  if (entries_.find(key) == entries_.end()) MakeRoom(now);
  entries_[std::move(key)] = Entry{std::move(results), now + keep};
}

void DnsCache::MakeRoom(std::chrono::steady_clock::time_point now) {
  if (entries_.size() < limits_.entries) return;
  std::erase_if(entries_, [now](const auto& entry) { return entry.second.expires <= now; });
  // After the expired entries are gone, each pass scans the whole map for the earliest expiry and
  // erases it, until one slot is free.
  while (entries_.size() >= limits_.entries) {
    auto soonest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.expires < b.second.expires;
    });
    entries_.erase(soonest);
  }
}

std::size_t DnsCache::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace ostrane
