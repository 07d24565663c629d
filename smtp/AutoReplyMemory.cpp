#include "smtp/AutoReplyMemory.h"

#include "mailstore/FileHandle.h"
#include "platform/base/FileReplacement.h"
#include "platform/base/RegularFile.h"
#include "serverhost/TraceLog.h"

#include <fcntl.h>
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

std::string Line(long id, std::time_t when, const std::string& sender) {
  return std::to_string(id) + ' ' + std::to_string(static_cast<long long>(when)) + ' ' + sender + '\n';
}

// The whole file, when it is a regular file (not reached through a link) of
// at most `largest` bytes; empty otherwise, with the reason logged.
std::string ReadBounded(const std::string& path, std::size_t largest) {
  const int fd = OpenRegularFileForReading(path, LinkHandling::kRefuse);
  if (fd < 0) {
    if (errno != ENOENT) WriteFrameLog("Cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return {};
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) > largest) {
    WriteFrameLog("%s is larger than %zu bytes: started afresh\n", path.c_str(), largest);
    ::close(fd);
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

// True when `path` names nothing or a regular file (not a link to one).
bool RegularOrAbsent(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode);
}

}  // namespace

AutoReplyMemory::AutoReplyMemory(std::string filePath, std::size_t mostEntries)
    : path_(std::move(filePath)), mostEntries_(std::max<std::size_t>(mostEntries, 1)) {}

AutoReplyMemory::~AutoReplyMemory() { CloseFile(); }

void AutoReplyMemory::CloseFile() {
  if (appendFd_ >= 0) ::close(appendFd_);
  appendFd_ = -1;
}

void AutoReplyMemory::LoadOnce() {
  if (loaded_) return;
  loaded_ = true;
  const std::string content = ReadBounded(path_, kLargestFile);
  std::size_t start = 0;
  // A last line without its end is one whose append was cut short: not read.
  for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
    std::istringstream fields(content.substr(start, end - start));
    long id = 0;
    long long when = 0;
    std::string sender;
    if (!(fields >> id >> when >> sender)) continue;
    if (when == 0) {
      Forget({id, sender});
    } else {
      Note({id, sender}, static_cast<std::time_t>(when));
    }
  }
  while (answered_.size() > mostEntries_) Forget(Key(byAge_.begin()->second));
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
  std::lock_guard<std::mutex> lock(mutex_);
  LoadOnce();
  Prune(now);
  Key key{responderId, Lower(sender)};
  if (answered_.count(key) != 0) return false;
  Note(key, now);
  Save(key, now);
  return true;
}

void AutoReplyMemory::Release(long responderId, const std::string& sender) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key key{responderId, Lower(sender)};
  if (answered_.count(key) == 0) return;
  Forget(key);
  Save(key, 0);
}

// A file that cannot be written, or that is not a regular file of its own
// (a link, a FIFO, a device), leaves the memory to this run only.
void AutoReplyMemory::Save(const Key& key, std::time_t when) {
  const bool due = fileLines_ >= 2 * mostEntries_ || fileBytes_ >= kLargestFile / 2;
  if (appendFd_ < 0 || due) {
    Rewrite();
    return;
  }
  const std::string line = Line(key.first, when, key.second);
  if (!WriteAll(appendFd_, line.data(), line.size())) {
    // A line cut short would join the next one: the next change rewrites the file.
    WriteFrameLog("Cannot append to %s: %s\n", path_.c_str(), std::strerror(errno));
    CloseFile();
    return;
  }
  ++fileLines_;
  fileBytes_ += line.size();
}

void AutoReplyMemory::Rewrite() {
  CloseFile();
  if (!RegularOrAbsent(path_)) {
    WriteFrameLog("%s is not a regular file: not written\n", path_.c_str());
    return;
  }
  std::string content;
  for (const auto& [key, when] : answered_) content += Line(key.first, when, key.second);
  if (const std::error_code error = ReplaceFileContent(path_, content)) {
    WriteFrameLog("Cannot replace %s: %s\n", path_.c_str(), error.message().c_str());
    return;
  }
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    return;
  }
  appendFd_ = fd;
  fileLines_ = answered_.size();
  fileBytes_ = content.size();
}

}  // namespace ostrane
