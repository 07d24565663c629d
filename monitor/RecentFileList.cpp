/*
 * Keeps distinct paths, newest first, at most size_ of them; the constructor loads them from the
 * profile, Add and Remove change only memory, and Save writes them back.
 */
#include "monitor/RecentFileList.h"

#include "platform/diag/Profile.h"

#include <string>
#include <utility>

namespace ostrane::monitor {
namespace {

constexpr char kSection[] = "Recent File List";

// Keys count from one: index 0 gives "File1".
std::string EntryName(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

RecentFileList::RecentFileList(std::filesystem::path profileFile, int size)
    : profileFile_(std::move(profileFile)), size_(size) {
  Load();
}

void RecentFileList::Add(const QString& path) {
  entries_.removeAll(path);
  entries_.prepend(path);
  while (entries_.size() > size_) entries_.removeLast();
}

void RecentFileList::Remove(const QString& path) { entries_.removeAll(path); }

void RecentFileList::Load() {
  const Profile profile(profileFile_);
  entries_.clear();
  for (int i = 0; i < size_; ++i) {
    const std::string entry = profile.GetString(kSection, EntryName(i));
    // Empty values and repeated paths are skipped.
    if (!entry.empty() && !entries_.contains(QString::fromStdString(entry)))
      entries_.append(QString::fromStdString(entry));
  }
}

bool RecentFileList::Save() const {
  Profile profile(profileFile_);
  // Emptying the section first removes keys left over from a longer list.
  profile.EmptySection(kSection);
  for (int i = 0; i < entries_.size(); ++i) profile.WriteString(kSection, EntryName(i), entries_[i].toStdString());
  return profile.Save();
}

}  // namespace ostrane::monitor
