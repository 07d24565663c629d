// Pryvel driven as a user drives it, under a real X server: its toolbar
// floated and a second floating toolbar made with the pointer, then its window
// closed as a window manager's close button closes it. The program must end.
// And its toolbar's Save button, greyed while a log loads, enabled as soon as
// the load ends, with no input from the user to ask for it.

#include "testing/TestEnvironment.h"
#include "testing/xuser/UserProgram.h"
#include "testing/xuser/XUserSession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ostrane::testing::IsolatedRunEnvironment;
using ostrane::testing::UserProgram;
using ostrane::testing::UserProgramOptions;
using ostrane::testing::XPicture;
using ostrane::testing::XWindowId;
namespace xuser = ostrane::testing::xuser;

const std::string kFrameTitle = "Pryvel";
const std::string kToolBarTitle = "System Toolbar";

struct Point {
  int x = 0;
  int y = 0;
};

// The middle of the toolbar's first button, the yellow folder of File Open, in the window's picture.
std::optional<Point> OpenButtonIn(const XPicture& picture) {
  int left = picture.width, top = picture.height, right = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t c = picture.At(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r < 200 || g < 200 || b > 100) continue;
      // The first yellow blob from the top left: stop at the next button.
      if (right >= 0 && x > right + 8) break;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (right < 0) return std::nullopt;
  return Point{(left + right) / 2, (top + bottom) / 2};
}

std::optional<Point> WaitForOpenButton(XWindowId window) {
  std::optional<Point> found;
  xuser::WaitFor(
      [&] {
        if (const auto picture = xuser::Grab(window)) found = OpenButtonIn(*picture);
        return found.has_value();
      },
      20s);
  return found;
}

// Whether the toolbar's second button, Save, shows its picture in colour (the
// navy of its disk): a disabled button shows an embossed grey one. `open` is
// the middle of the first button; Save sits one button width to its right.
bool SaveButtonEnabledIn(const XPicture& picture, Point open) {
  int navy = 0;
  for (int y = std::max(0, open.y - 10); y < std::min(picture.height, open.y + 10); ++y)
    for (int x = open.x + 12; x < std::min(picture.width, open.x + 34); ++x) {
      const std::uint32_t c = picture.At(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (b >= 100 && r < 60 && g < 60) ++navy;
    }
  return navy >= 10;
}

ino_t InodeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

bool Keys(const char* action, const char* keys) { return xuser::Capture({"xdotool", action, keys}).has_value(); }

TEST(PryvelUserPath, EndsOnItsWindowsCloseWithTwoFloatingToolbars) {
  IsolatedRunEnvironment run;
  UserProgramOptions options;
  options.workingDirectory = run.root();
  options.stderrFile = run.root() / "pryvel.stderr";
  UserProgram pryvel(ostrane::testing::BinDir() / "pryvel", options);
  const auto frame = xuser::WaitForWindow(kFrameTitle, 30s, pryvel.Pid());
  ASSERT_TRUE(frame) << pryvel.Stderr();

  // A double click on the docked toolbar's gripper, just left of its first button, floats it.
  const auto open = WaitForOpenButton(*frame);
  ASSERT_TRUE(open) << "no toolbar button on the main window";
  ASSERT_TRUE(xuser::MoveTo(*frame, open->x, open->y));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(xuser::Click(*frame, 8, open->y, 1, 2));
  const auto toolbar = xuser::WaitForWindow(kToolBarTitle, 20s, pryvel.Pid());
  ASSERT_TRUE(toolbar) << "the toolbar did not float";
  const size_t windowsWithOneToolbar = xuser::WindowsOf(pryvel.Pid()).size();

  // An Alt+Ctrl drag of its first button into open space copies it onto a new floating toolbar.
  const auto floatingOpen = WaitForOpenButton(*toolbar);
  ASSERT_TRUE(floatingOpen) << "no button on the floating toolbar";
  const auto toolbarAt = xuser::Geometry(*toolbar);
  ASSERT_TRUE(toolbarAt);
  ASSERT_TRUE(Keys("keydown", "ctrl+alt"));
  // Open space below everything the program shows.
  const bool dragged = xuser::Drag(*toolbar, floatingOpen->x, floatingOpen->y, 100 - toolbarAt->x,
                                   900 - toolbarAt->y, 20);
  ASSERT_TRUE(Keys("keyup", "ctrl+alt"));
  ASSERT_TRUE(dragged);
  EXPECT_TRUE(xuser::WaitFor([&] { return xuser::WindowsOf(pryvel.Pid()).size() > windowsWithOneToolbar; }, 20s))
      << "no second floating toolbar";

  ASSERT_TRUE(xuser::Close(*frame));
  const auto status = pryvel.WaitForExit(20s);
  ASSERT_TRUE(status) << "pryvel still runs after its window's close; its windows on screen: "
                      << xuser::WindowsOf(pryvel.Pid()).size() << "\n"
                      << pryvel.Stderr();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

TEST(PryvelUserPath, ToolbarSaveIsEnabledAsSoonAsALoadEndsWithNoInput) {
  IsolatedRunEnvironment run;
  // Large enough that the load outlasts the window's coming up by far.
  const auto log = run.root() / "large.tolm";
  {
    std::ofstream out(log, std::ios::binary);
    char line[96];
    for (int i = 0; i < 1000000; ++i) {
      const int n = std::snprintf(line, sizeof line, "Sun Dec 13 15:00:00 2026\t%3d\trow %d of a large log\r\n",
                                  i % 1000, i);
      out.write(line, n);
    }
  }
  const ino_t loaded = InodeOf(log);
  UserProgramOptions options;
  options.args = {log.string()};
  options.workingDirectory = run.root();
  options.stderrFile = run.root() / "pryvel.stderr";
  UserProgram pryvel(ostrane::testing::BinDir() / "pryvel", options);
  const auto frame = xuser::WaitForWindow(log.string() + " - Pryvel", 60s, pryvel.Pid());
  ASSERT_TRUE(frame) << pryvel.Stderr();
  const auto open = WaitForOpenButton(*frame);
  ASSERT_TRUE(open) << "no toolbar button on the main window";

  // Nothing is pressed, typed or moved: once the toolbar showed Save greyed
  // for the load, only the load's end can enable it again. (Before the
  // frame's first update of its commands the button shows enabled.)
  bool greyed = false;
  bool enabledAfter = false;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!enabledAfter && std::chrono::steady_clock::now() < deadline) {
    if (const auto picture = xuser::Grab(*frame)) {
      const bool enabled = SaveButtonEnabledIn(*picture, *open);
      greyed = greyed || !enabled;
      enabledAfter = greyed && enabled;
    }
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(greyed) << "Save never showed greyed: the load ended before the toolbar was first updated";
  EXPECT_TRUE(enabledAfter) << "the toolbar's Save stayed grey after the load";
  // And the button works: a click writes the log anew. (A click on the
  // status bar first takes the splash away, should it still show.)
  const auto size = xuser::Geometry(*frame);
  ASSERT_TRUE(size);
  ASSERT_TRUE(xuser::Click(*frame, size->width / 2, size->height - 12));
  ASSERT_TRUE(xuser::Click(*frame, open->x + 23, open->y));
  EXPECT_TRUE(xuser::WaitFor([&] { return InodeOf(log) != loaded; }, 60s)) << "the click saved nothing";

  ASSERT_TRUE(xuser::Close(*frame));
  const auto status = pryvel.WaitForExit(60s);
  ASSERT_TRUE(status) << pryvel.Stderr();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

// The X server stays up between the programs the tests start.
const ostrane::testing::XServerConnection kServerKeptUp;

}  // namespace
