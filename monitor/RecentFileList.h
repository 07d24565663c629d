#pragma once

// The recent-file list: up to a fixed number of paths, most recent first, kept
// in the program's profile (section "Recent File List", "File1", "File2", ...).

#include <QString>
#include <QStringList>

#include <filesystem>

namespace ostrane::monitor {

class RecentFileList {
 public:
  RecentFileList(std::filesystem::path profileFile, int size);

  const QStringList& Entries() const { return entries_; }
  // Puts `path` first (once); the oldest entry beyond the size drops out.
  void Add(const QString& path);
  void Remove(const QString& path);
  // Reads the list from the profile again.
  void Load();
  // False when the profile could not be written.
  bool Save() const;

 private:
  std::filesystem::path profileFile_;
  int size_;
  QStringList entries_;
};

}  // namespace ostrane::monitor
