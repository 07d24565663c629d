#include "smtp/SpoolRecycler.h"

#include "mailstore/FileHandle.h"

#include <cstdio>
#include <unistd.h>

namespace ostrane {
SpoolRecycler::~SpoolRecycler() { Close(); }

bool SpoolRecycler::Claim(const std::string& path) {
  for (;;) {
    std::string kept;
    {
      std::lock_guard lock(mu_);
      auto it = keptByDirectory_.find(DirectoryOf(path));
      if (it == keptByDirectory_.end() || it->second.empty()) return false;
      kept = std::move(it->second.back());
      it->second.pop_back();
      --kept_;
    }
    // Outside the lock: renaming is file-system work. A file that cannot be
    // renamed (its directory went, someone removed it) is dropped.
    if (kept == path || std::rename(kept.c_str(), path.c_str()) == 0) return true;
    ::unlink(kept.c_str());
  }
}

void SpoolRecycler::Keep(const std::string& path, bool emptied) {
  bool keep = emptied || ::truncate(path.c_str(), 0) == 0;
  if (keep) {
    std::lock_guard lock(mu_);
    keep = !closed_ && kept_ < kMostKept;
    if (keep) {
      keptByDirectory_[DirectoryOf(path)].push_back(path);
      ++kept_;
    }
  }
  if (!keep) ::unlink(path.c_str());
}

void SpoolRecycler::Close() {
  std::unordered_map<std::string, std::vector<std::string>> kept;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    kept.swap(keptByDirectory_);
    kept_ = 0;
  }
  for (const auto& [directory, paths] : kept)
    for (const std::string& path : paths) ::unlink(path.c_str());
}

std::size_t SpoolRecycler::KeptCount() const {
  std::lock_guard lock(mu_);
  return kept_;
}

}  // namespace ostrane
