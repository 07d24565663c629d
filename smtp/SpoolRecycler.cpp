#include "smtp/SpoolRecycler.h"

#include "mailstore/FileHandle.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace ostrane {
SpoolRecycler::~SpoolRecycler() { Close(); }

bool SpoolRecycler::Claim(const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = keptByDirectory_.find(DirectoryOf(path));
  if (it == keptByDirectory_.end()) return false;
  std::vector<std::string>& kept = it->second;
  auto own = std::find(kept.begin(), kept.end(), path);
  if (own != kept.end()) {
    kept.erase(own);
    --kept_;
    return true;
  }
  // Renamed under the lock: once a file leaves the list its old name may be
  // made again at once by its thread's next session, and a rename still
  // pending then would take that session's new spool away.
  while (!kept.empty()) {
    std::string other = std::move(kept.back());
    kept.pop_back();
    --kept_;
    if (std::rename(other.c_str(), path.c_str()) == 0) return true;
    ::unlink(other.c_str());  // its directory went, or someone removed it
  }
  return false;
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
