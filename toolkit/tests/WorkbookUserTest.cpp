// The workbook demo as a user meets it through a real X server: started as a
// process, its window found on screen, its menu bar clicked with the pointer.

#include "testing/TestEnvironment.h"
#include "testing/xuser/UserProgram.h"
#include "testing/xuser/XUserSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;

// The window of `pid` whose title starts with `prefix`, once it is shown.
std::optional<XWindowId> WaitForWindowStarting(const std::string& prefix, int pid) {
  std::optional<XWindowId> found;
  xuser::WaitFor([&] {
    for (XWindowId w : xuser::WindowsOf(pid))
      if (xuser::Title(w).rfind(prefix, 0) == 0) found = w;
    return found.has_value();
  });
  return found;
}

// The pixels of the screen under `window` that differ between two pictures of it.
int ChangedPixels(const XPicture& before, const XPicture& after) {
  if (before.width != after.width || before.height != after.height) return before.width * before.height;
  int changed = 0;
  for (std::size_t i = 0; i < before.pixels.size(); ++i) changed += before.pixels[i] != after.pixels[i] ? 1 : 0;
  return changed;
}

// With documents that bring no menus of their own, the frame keeps its File
// and View menus: a click on File opens it over the documents.
TEST(KitWorkbookUser, TheFramesOwnMenusStayAndOpenUnderThePointer) {
  IsolatedRunEnvironment env;
  UserProgramOptions options;
  options.args = {"--workbook"};
  options.stderrFile = env.root() / "kit_demo.stderr";
  UserProgram demo(TestBinDir() / "kit_demo", options);
  const std::optional<XWindowId> frame = WaitForWindowStarting("Kit Demo - docking bars", demo.Pid());
  ASSERT_TRUE(frame) << demo.Stderr();
  ASSERT_TRUE(xuser::Activate(*frame));
  // Let the first layout and paint settle: two pictures in a row that agree.
  std::optional<XPicture> before;
  ASSERT_TRUE(xuser::WaitFor([&] {
    std::optional<XPicture> now = xuser::Grab(*frame);
    const bool same = now && before && ChangedPixels(*before, *now) == 0;
    before = now;
    return same;
  }));

  // "File" lies at the start of the menu bar, below the frame's own caption.
  constexpr int kFileX = 24, kFileY = 35;
  ASSERT_TRUE(xuser::Click(*frame, kFileX, kFileY));
  // The menu opens below it: a window of the program's over the frame.
  const bool opened = xuser::WaitFor(
      [&] {
        const std::optional<XPicture> now = xuser::Grab(*frame);
        return now && ChangedPixels(*before, *now) > 1000;
      },
      10s);
  EXPECT_TRUE(opened) << "no menu under the pointer: the menu bar lost the frame's menus";
  xuser::Key("Escape");
  EXPECT_FALSE(demo.Ended()) << demo.Stderr();
}

}  // namespace
}  // namespace ostrane::testing
