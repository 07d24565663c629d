#include "smtp/AutoReplyMemory.h"

#include "serverhost/TraceLog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace ostrane {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

AutoReplyMemory::AutoReplyMemory(std::string filePath, std::size_t mostEntries)
    : path_(std::move(filePath)), mostEntries_(std::max<std::size_t>(mostEntries, 1)) {}

void AutoReplyMemory::LoadOnce() {
  if (loaded_) return;
  loaded_ = true;
  std::ifstream file(path_);
  std::string line;
  while (answered_.size() < mostEntries_ && std::getline(file, line)) {
    std::istringstream fields(line);
    long id = 0;
    long long when = 0;
    std::string sender;
    if (fields >> id >> when >> sender) answered_[{id, sender}] = static_cast<std::time_t>(when);
  }
}

void AutoReplyMemory::Prune(std::time_t now) {
  const std::time_t oldest = now - static_cast<std::time_t>(kPeriod.count());
  std::erase_if(answered_, [&](const auto& entry) { return entry.second <= oldest || entry.second > now + 60; });
  if (answered_.size() < mostEntries_) return;
  std::vector<std::pair<std::time_t, Key>> byAge;
  for (const auto& [key, when] : answered_) byAge.emplace_back(when, key);
  std::sort(byAge.begin(), byAge.end());
  for (std::size_t i = 0; i + mostEntries_ <= byAge.size(); ++i) answered_.erase(byAge[i].second);
}

bool AutoReplyMemory::Claim(long responderId, const std::string& sender, std::time_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadOnce();
  Prune(now);
  Key key{responderId, Lower(sender)};
  if (answered_.count(key) != 0) return false;
  answered_[key] = now;
  Save();
  return true;
}

void AutoReplyMemory::Release(long responderId, const std::string& sender) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (answered_.erase({responderId, Lower(sender)}) != 0) Save();
}

// A file that cannot be written leaves the memory to this run only.
void AutoReplyMemory::Save() const {
  const std::string aside = path_ + ".new";
  {
    std::ofstream file(aside, std::ios::trunc);
    for (const auto& [key, when] : answered_) file << key.first << ' ' << static_cast<long long>(when) << ' ' << key.second << '\n';
    file.flush();
    if (!file) {
      WriteFrameLog("Cannot write %s\n", aside.c_str());
      std::remove(aside.c_str());
      return;
    }
  }
  if (std::rename(aside.c_str(), path_.c_str()) != 0) WriteFrameLog("Cannot replace %s\n", path_.c_str());
}

}  // namespace ostrane
