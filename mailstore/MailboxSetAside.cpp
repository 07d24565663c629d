#include "mailstore/MailboxSetAside.h"

#include "mailstore/MailboxFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace ostrane {
namespace {

std::array<std::string, 4> MailPaths(const MailboxFile& mailbox) {
  return {mailbox.TextPath(), mailbox.IndexPath(), mailbox.NewIndexPath(), mailbox.NewTextPath()};
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Only a regular file can be mail an earlier account left: a directory or a
// link of a mail file's name (another domain's directory, say) is no mailbox.
bool IsMailFile(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string Stamp(std::time_t now) {
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// A suffix none of whose kept names exists yet: ".kept-<stamp>", then "-2", "-3"...
std::string FreeSuffix(const std::array<std::string, 4>& paths, std::time_t now) {
  const std::string base = ".kept-" + Stamp(now);
  for (int n = 1;; ++n) {
    std::string suffix = n == 1 ? base : base + "-" + std::to_string(n);
    bool free = true;
    for (const std::string& path : paths) free = free && !Exists(path + suffix);
    if (free) return suffix;
  }
}

}  // namespace

SetAsideResult SetAsideEarlierMailbox(std::string_view domainDir, std::string_view user, const LockWait& wait,
                                      std::time_t now) {
  SetAsideResult result;
  const auto mailbox = MailboxFile::For(domainDir, user);
  if (!mailbox) {
    result.status = StoreStatus::Fail(StoreError::kInvalidName);
    return result;
  }
  const std::array<std::string, 4> paths = MailPaths(*mailbox);
  auto anyLeft = [&] {
    for (const std::string& path : paths) {
      if (IsMailFile(path)) return true;
    }
    return false;
  };
  // Something else of a mail file's name stays where it is, and no account may
  // be handed it as its mailbox (a link would give it the mail it leads to).
  for (const std::string& path : paths) {
    if (Exists(path) && !IsMailFile(path)) {
      result.status = StoreStatus::Fail(StoreError::kIo, EEXIST);
      return result;
    }
  }
  // Without mail files nothing is locked, so no lock file is made either.
  if (!anyLeft()) return result;

  MailboxLock maildrop;
  result.status = maildrop.AcquireMaildrop(*mailbox, LockWait::Once());
  if (!result.status.ok()) return result;
  MailboxLock lock;
  result.status = lock.Acquire(*mailbox, MailboxLock::Mode::kExclusive, wait);
  if (!result.status.ok()) return result;

  const std::string suffix = FreeSuffix(paths, now);
  for (const std::string& path : paths) {
    if (!IsMailFile(path)) continue;
    const std::string kept = path + suffix;
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0) {
      result.status = StoreStatus::Fail(StoreError::kIo, errno);
      return result;
    }
    result.kept.push_back(kept);
  }
  return result;
}

}  // namespace ostrane
