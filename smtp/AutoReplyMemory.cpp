#include "smtp/AutoReplyMemory.h"

#include "platform/base/FileReplacement.h"
#include "platform/base/RegularFile.h"
#include "serverhost/TraceLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace ostrane {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The whole file, when it is a regular file (not reached through a link) of
// at most `largest` bytes; empty otherwise, with the reason logged.
std::string ReadBounded(const std::string& path, std::size_t largest) {
  const int fd = OpenRegularFileForReading(path, LinkHandling::kRefuse);
  if (fd < 0) {
    if (errno != ENOENT) WriteFrameLog("Cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return {};
  }
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > largest) {
      WriteFrameLog("%s is larger than %zu bytes: started afresh\n", path.c_str(), largest);
      content.clear();
      break;
    }
  }
  ::close(fd);
  return content;
}

}  // namespace

AutoReplyMemory::AutoReplyMemory(std::string filePath, std::size_t mostEntries)
    : path_(std::move(filePath)), mostEntries_(std::max<std::size_t>(mostEntries, 1)) {}

void AutoReplyMemory::LoadOnce() {
  if (loaded_) return;
  loaded_ = true;
  std::istringstream file(ReadBounded(path_, kLargestFile));
  std::string line;
  while (answered_.size() < mostEntries_ && std::getline(file, line)) {
    std::istringstream fields(line);
    long id = 0;
    long long when = 0;
    std::string sender;
    if (fields >> id >> when >> sender) Note({id, sender}, static_cast<std::time_t>(when));
  }
}

void AutoReplyMemory::Note(const Key& key, std::time_t when) {
  const auto [entry, added] = answered_.try_emplace(key, when);
  if (!added) {
    byAge_.erase({entry->second, key});
    entry->second = when;
  }
  byAge_.emplace(when, key);
}

void AutoReplyMemory::Forget(const Key& key) {
  const auto entry = answered_.find(key);
  if (entry == answered_.end()) return;
  byAge_.erase({entry->second, key});
  answered_.erase(entry);
}

// Drops the answers of before the period, those of a future the clock went
// back from, and the oldest beyond the limit less one (room for a new one).
void AutoReplyMemory::Prune(std::time_t now) {
  const std::time_t oldest = now - static_cast<std::time_t>(kPeriod.count());
  while (!byAge_.empty() && (byAge_.begin()->first <= oldest || byAge_.size() >= mostEntries_)) {
    Forget(Key(byAge_.begin()->second));
  }
  while (!byAge_.empty() && std::prev(byAge_.end())->first > now + 60) Forget(Key(std::prev(byAge_.end())->second));
}

bool AutoReplyMemory::Claim(long responderId, const std::string& sender, std::time_t now) {
  std::uint64_t change = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    Prune(now);
    Key key{responderId, Lower(sender)};
    if (answered_.count(key) != 0) return false;
    Note(key, now);
    change = ++changes_;
  }
  SaveThrough(change);
  return true;
}

void AutoReplyMemory::Release(long responderId, const std::string& sender) {
  std::uint64_t change = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Key key{responderId, Lower(sender)};
    if (answered_.count(key) == 0) return;
    Forget(key);
    change = ++changes_;
  }
  SaveThrough(change);
}

std::string AutoReplyMemory::Content() const {
  std::string content;
  for (const auto& [key, when] : answered_) {
    content += std::to_string(key.first) + ' ' + std::to_string(static_cast<long long>(when)) + ' ' + key.second + '\n';
  }
  return content;
}

// A file that cannot be written, or that is not a regular file of its own
// (a link, a FIFO, a device), leaves the memory to this run only.
void AutoReplyMemory::SaveThrough(std::uint64_t change) {
  std::lock_guard<std::mutex> saving(saveMutex_);
  if (saved_ >= change) return;
  std::string content;
  std::uint64_t latest = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    content = Content();
    latest = changes_;
  }
  saved_ = latest;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    WriteFrameLog("%s is not a regular file: not replaced\n", path_.c_str());
    return;
  }
  if (const std::error_code error = ReplaceFileContent(path_, content)) {
    WriteFrameLog("Cannot replace %s: %s\n", path_.c_str(), error.message().c_str());
  }
}

}  // namespace ostrane
