#pragma once

// The arrangement of a frame's bars: one record per bar and the screen size at
// the time it was taken. A frame fills it (KitFrameWnd::GetDockState) and
// applies it (SetDockState); it is kept in the program's profile as section
// "<prefix>-Summary" ("Bars", "ScreenCX", "ScreenCY") and one section
// "<prefix>-Bar<n>" per record, or exchanged through a BarArchive.

#include "toolkit/state/KitControlBarInfo.h"

#include <QSize>

#include <memory>
#include <string>
#include <vector>

namespace ostrane::toolkit {

class KitDockState {
 public:
  explicit KitDockState(KitControlBarManager* manager = nullptr) : manager_(manager) {}

  int version = 2;  // 1: the archive form without the MRU values; 2 after any load
  QSize screenSize;
  std::vector<std::unique_ptr<KitControlBarInfo>> bars;

  KitControlBarManager* Manager() const { return manager_; }
  // A new record tied to the manager, appended.
  KitControlBarInfo& AddRecord();
  void Clear() { bars.clear(); }

  // Reads the summary and every record it counts (at most kMaxBarRecords).
  void LoadState(const Profile& profile, const std::string& prefix);
  // Writes every record that can be saved under consecutive indexes and the
  // summary with their count; removes the record sections of an older, longer
  // save, so that nothing of it comes back on the next load.
  void SaveState(Profile& profile, const std::string& prefix) const;
  void Serialize(BarArchive& archive);

  static std::string SummarySection(const std::string& prefix) { return prefix + "-Summary"; }

 private:
  KitControlBarManager* manager_;  // not owned
};

}  // namespace ostrane::toolkit
