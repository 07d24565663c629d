/*
 * Counts the attached HostServices in one record shared across the library. The first to attach
 * installs the seam and durations it was given, and later ones only add to the count. The last one
 * destroyed resets both, durations before ui.
 */
#include "remoteadmin/control/HostServices.h"

#include "platform/gui/Durations.h"
#include "platform/gui/Ui.h"

#include <optional>

namespace ostrane::falkrin {
namespace {

// What the first attached control installed, kept until the last one goes.
struct Installed {
  int holders = 0;
  std::optional<gui::ScopedUi> ui;
  std::optional<gui::ScopedDurations> durations;
};

Installed& Current() {
  static Installed installed;
  return installed;
}

}  // namespace

void HostServices::Attach(gui::UiSeam* ui, const gui::Durations* durations) {
  if (attached_) return;
  attached_ = true;
  Installed& current = Current();
  // A later holder's seam is never installed, even when the first holder passed null.
  if (current.holders++ > 0) return;
  if (ui) current.ui.emplace(*ui);
  if (durations) current.durations.emplace(*durations);
}

HostServices::~HostServices() {
  if (!attached_) return;
  Installed& current = Current();
  if (--current.holders > 0) return;
  current.durations.reset();
  current.ui.reset();
}

}  // namespace ostrane::falkrin
