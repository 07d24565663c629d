/*
 * Holds a frame's list of bar records and moves it as a whole. The profile path reads a summary
 * for the count and screen size, then loads each indexed section. The archive path exchanges
 * version, screen size and a 16-bit count ahead of the records. Both load paths drop records that
 * fail and set version to 2 afterwards.
 */
#include "toolkit/state/KitDockState.h"

#include "platform/diag/Profile.h"
#include "toolkit/state/BarArchive.h"

#include <algorithm>

namespace ostrane::toolkit {

KitControlBarInfo& KitDockState::AddRecord() {
  bars.push_back(std::make_unique<KitControlBarInfo>(manager_));
  return *bars.back();
}

void KitDockState::LoadState(const Profile& profile, const std::string& prefix) {
  bars.clear();
  const std::string summary = SummarySection(prefix);
  const int count = std::clamp(profile.GetInt(summary, "Bars", 0), 0, kMaxBarRecords);
  screenSize = QSize(profile.GetInt(summary, "ScreenCX", 0), profile.GetInt(summary, "ScreenCY", 0));
  for (int i = 0; i < count; ++i) {
    auto record = std::make_unique<KitControlBarInfo>(manager_);
    // A record whose section is missing is skipped, so positions in bars need not match section
    // numbers.
    if (record->LoadState(profile, prefix, i)) bars.push_back(std::move(record));
  }
  version = 2;
}

void KitDockState::SaveState(Profile& profile, const std::string& prefix) const {
  const std::string summary = SummarySection(prefix);
  // Read before the summary is rewritten, as it bounds the clean-up below.
  const int previous = std::clamp(profile.GetInt(summary, "Bars", 0), 0, kMaxBarRecords);
  int saved = 0;
  for (const auto& record : bars)
    if (record->SaveState(profile, prefix, saved)) ++saved;
  // Removes sections from the new count up to the old one, then any further consecutive ones still
  // present. With an old count of 5 and 3 saved, Bar3 and Bar4 go, and Bar5 too if it exists.
  for (int i = saved; i < previous || profile.HasSection(KitControlBarInfo::SectionName(prefix, i)); ++i)
    profile.RemoveSection(KitControlBarInfo::SectionName(prefix, i));
  profile.EmptySection(summary);
  profile.WriteInt(summary, "Bars", saved);
  profile.WriteInt(summary, "ScreenCX", screenSize.width());
  profile.WriteInt(summary, "ScreenCY", screenSize.height());
}

void KitDockState::Serialize(BarArchive& archive) {
  archive.Exchange32(version);
  if (version > 1) {
    int w = screenSize.width(), h = screenSize.height();
    archive.Exchange32(w);
    archive.Exchange32(h);
    screenSize = QSize(w, h);
  }
  if (archive.IsStoring()) {
    const std::size_t count = std::min<std::size_t>(bars.size(), kMaxBarRecords);
    archive.Put16(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) bars[i]->Serialize(archive, version);
    return;
  }
  bars.clear();
  const int count = std::min<int>(archive.Get16(), kMaxBarRecords);
  for (int i = 0; i < count && !archive.Failed(); ++i) {
    auto record = std::make_unique<KitControlBarInfo>(manager_);
    record->Serialize(archive, version);
    if (!archive.Failed()) bars.push_back(std::move(record));
  }
  // Marked version 2 even after loading a version 1 archive, so a later store writes the MRU
  // block.
  version = 2;
}

}  // namespace ostrane::toolkit
