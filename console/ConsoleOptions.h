#pragma once

// What the console's main window takes from its surroundings, so that tests can
// give their own: the directory the servers are started from, whether a
// notification area exists, and the splash switch. Waits come from
// ostrane::gui::CurrentDurations().

#include <filesystem>
#include <optional>

namespace ostrane::console {

struct ConsoleOptions {
  // Where corvane, sellivo, dunmere, lumbrec and tovrel are started from: the
  // console's own executable directory, never the current directory.
  std::filesystem::path executableDir;
  // Whether a notification area is there; unset asks the desktop.
  std::optional<bool> trayAvailable;
};

}  // namespace ostrane::console
