// The toolkit's demo program driven as a user drives it, under a real X server:
// started as a process, closed as a window manager's close button closes it,
// its border dragged with the pointer, and the results read from the windows
// on screen and from the profile it writes.

#include "testing/TestEnvironment.h"
#include "testing/xuser/UserProgram.h"
#include "testing/xuser/XUserSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>  // last: its macros clash with other headers

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ostrane::testing::IsolatedRunEnvironment;
using ostrane::testing::UserProgram;
using ostrane::testing::UserProgramOptions;
using ostrane::testing::XGeometry;
using ostrane::testing::XWindowId;
namespace xuser = ostrane::testing::xuser;

const std::string kFrameTitle = "Kit Demo - docking bars";
const std::string kFloatingTitle = "Log";  // the bar the demo floats at its start
constexpr int kLogBarId = 0xE804;
constexpr auto kEnd = 20s;  // generous: the machine may be loaded

UserProgramOptions DemoOptions(const IsolatedRunEnvironment& run, std::vector<std::string> args = {}) {
  UserProgramOptions options;
  options.args = std::move(args);
  options.workingDirectory = run.root();
  options.stderrFile = run.root() / "kit_demo.stderr";
  return options;
}

fs::path DemoProgram() { return ostrane::testing::TestBinDir() / "kit_demo"; }

std::optional<fs::path> FindFile(const fs::path& root, const std::string& name) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename() == name) return entry.path();
  return std::nullopt;
}

using IniSection = std::map<std::string, std::string>;

// The sections of an INI file that hold a "BarID" value.
std::vector<IniSection> BarSections(const fs::path& file) {
  std::vector<IniSection> sections;
  std::ifstream in(file);
  std::string line;
  IniSection current;
  const auto flush = [&] {
    if (current.count("BarID")) sections.push_back(current);
    current.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') flush();
    const auto eq = line.find('=');
    if (eq != std::string::npos) current[line.substr(0, eq)] = line.substr(eq + 1);
  }
  flush();
  return sections;
}

// Closes the program's main window as a window manager's close button does and waits for it to end.
void CloseAndExpectEnd(UserProgram& program, XWindowId frame) {
  ASSERT_TRUE(xuser::Close(frame));
  const auto status = program.WaitForExit(kEnd);
  ASSERT_TRUE(status) << "kit_demo still runs " << kEnd.count() << " s after its window's close; its windows: "
                      << xuser::WindowsOf(program.Pid()).size() << "\n"
                      << program.Stderr();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << program.Stderr();
}

TEST(KitUserPath, FloatingBarIsSavedVisibleAndShownAgainAfterTheClose) {
  IsolatedRunEnvironment run;
  {
    UserProgram demo(DemoProgram(), DemoOptions(run));
    const auto frame = xuser::WaitForWindow(kFrameTitle, 30s, demo.Pid());
    ASSERT_TRUE(frame) << demo.Stderr();
    ASSERT_TRUE(xuser::WaitForWindow(kFloatingTitle, 30s, demo.Pid())) << "the floating Log bar is not on screen";
    CloseAndExpectEnd(demo, *frame);
  }

  const auto profile = FindFile(run.root(), "kit_demo.ini");
  ASSERT_TRUE(profile) << "kit_demo saved no profile";
  bool logBarSaved = false;
  for (const IniSection& section : BarSections(*profile)) {
    const int id = std::stoi(section.at("BarID"));
    SCOPED_TRACE("bar " + std::to_string(id));
    // Every bar was on screen at the close, the floating Log bar and its floating dock bar too.
    EXPECT_EQ(section.count("Visible") ? section.at("Visible") : "1", "1");
    if (id == kLogBarId) {
      logBarSaved = true;
      EXPECT_EQ(section.count("Floating") ? section.at("Floating") : "0", "1");
    }
  }
  EXPECT_TRUE(logBarSaved) << "no section for the Log bar in " << *profile;

  // The next start shows the floating bar again.
  UserProgram again(DemoProgram(), DemoOptions(run));
  const auto frame = xuser::WaitForWindow(kFrameTitle, 30s, again.Pid());
  ASSERT_TRUE(frame) << again.Stderr();
  EXPECT_TRUE(xuser::WaitForWindow(kFloatingTitle, 30s, again.Pid())) << "the floating Log bar did not come back";
  CloseAndExpectEnd(again, *frame);
}

TEST(KitUserPath, UsersCloseOfTheFloatingFrameHidesItsBarAndIsSavedSo) {
  IsolatedRunEnvironment run;
  UserProgram demo(DemoProgram(), DemoOptions(run));
  const auto frame = xuser::WaitForWindow(kFrameTitle, 30s, demo.Pid());
  ASSERT_TRUE(frame) << demo.Stderr();
  const auto floating = xuser::WaitForWindow(kFloatingTitle, 30s, demo.Pid());
  ASSERT_TRUE(floating);
  // Closed through the window system, as a window manager's close button or close key does.
  ASSERT_TRUE(xuser::Close(*floating));
  EXPECT_TRUE(xuser::WaitFor([&] { return xuser::WindowsTitled(kFloatingTitle, demo.Pid()).empty(); }, 20s))
      << "the floating frame stays on screen";
  EXPECT_FALSE(demo.Ended()) << "the program ended with its floating frame";
  CloseAndExpectEnd(demo, *frame);

  const auto profile = FindFile(run.root(), "kit_demo.ini");
  ASSERT_TRUE(profile);
  bool logBarHidden = false;
  for (const IniSection& section : BarSections(*profile))
    if (std::stoi(section.at("BarID")) == kLogBarId) logBarHidden = section.count("Visible") && section.at("Visible") == "0";
  EXPECT_TRUE(logBarHidden) << "the Log bar the user closed is not saved hidden";
}

TEST(KitUserPath, GrabEndsByItselfEveryTime) {
  IsolatedRunEnvironment run;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE("run " + std::to_string(attempt));
    const fs::path picture = run.root() / ("grab" + std::to_string(attempt) + ".png");
    UserProgram demo(DemoProgram(), DemoOptions(run, {"--grab", picture.string()}));
    const auto status = demo.WaitForExit(30s);
    ASSERT_TRUE(status) << "kit_demo --grab did not end; its windows: " << xuser::WindowsOf(demo.Pid()).size() << "\n"
                        << demo.Stderr();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << demo.Stderr();
    EXPECT_TRUE(fs::exists(picture) && fs::file_size(picture) > 0) << picture;
  }
}

bool MovePointerOnScreen(int x, int y) {
  return xuser::Capture({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}).has_value();
}

// Presses at (x, y) of the screen, moves the pointer in steps by (dx, dy) and
// releases: the window moves under the pointer, so the steps are screen points.
void SlowDrag(int x, int y, int dx, int dy) {
  ASSERT_TRUE(MovePointerOnScreen(x, y));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(xuser::Press());
  // A window manager takes the pointer over once the program asks it to: give it the time.
  std::this_thread::sleep_for(400ms);
  constexpr int kSteps = 10;
  for (int step = 1; step <= kSteps; ++step) {
    MovePointerOnScreen(x + dx * step / kSteps, y + dy * step / kSteps);
    std::this_thread::sleep_for(60ms);
  }
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(xuser::Release());
}

struct BorderDrag {
  const char* name;
  // The pressed point, from the window's corners: a negative value counts from the right or bottom edge.
  int x, y;
  int dx, dy;
  // How the window's left, top, right and bottom edges follow (1: they move with the pointer).
  bool left, top, right, bottom;
};

// The frame draws its own caption: its window is frameless, and its own border sizes it.
void ExpectBorderSizesTheFrame() {
  IsolatedRunEnvironment run;
  UserProgram demo(DemoProgram(), DemoOptions(run));
  const auto frame = xuser::WaitForWindow(kFrameTitle, 40s, demo.Pid());
  ASSERT_TRUE(frame) << demo.Stderr();
  ASSERT_TRUE(xuser::WaitForWindow(kFloatingTitle, 40s, demo.Pid()));
  std::this_thread::sleep_for(500ms);

  const BorderDrag drags[] = {
      {"left edge", 1, 250, 40, 0, true, false, false, false},
      {"bottom edge", 300, -2, 0, 50, false, false, false, true},
      {"bottom-right corner", -2, -2, 70, 40, false, false, true, true},
      {"top-left corner", 1, 1, 30, 25, true, true, false, false},
  };
  for (const BorderDrag& drag : drags) {
    SCOPED_TRACE(drag.name);
    const auto before = xuser::Geometry(*frame);
    ASSERT_TRUE(before);
    const int x = drag.x < 0 ? before->width + drag.x : drag.x;
    const int y = drag.y < 0 ? before->height + drag.y : drag.y;
    SlowDrag(before->x + x, before->y + y, drag.dx, drag.dy);
    const auto expected = [&](const XGeometry& g) {
      const int left = g.x, top = g.y, right = g.x + g.width, bottom = g.y + g.height;
      const auto near = [](int actual, int wanted) { return std::abs(actual - wanted) <= 6; };
      return near(left, before->x + (drag.left ? drag.dx : 0)) && near(top, before->y + (drag.top ? drag.dy : 0)) &&
             near(right, before->x + before->width + (drag.right ? drag.dx : 0)) &&
             near(bottom, before->y + before->height + (drag.bottom ? drag.dy : 0));
    };
    std::optional<XGeometry> after;
    const bool sized = xuser::WaitFor(
        [&] {
          after = xuser::Geometry(*frame);
          return after && expected(*after);
        },
        10s);
    EXPECT_TRUE(sized) << "before " << before->x << "," << before->y << " " << before->width << "x" << before->height
                       << ", after " << after->x << "," << after->y << " " << after->width << "x" << after->height;
  }
  demo.End();
}

TEST(KitUserPath, FrameWithItsOwnCaptionIsSizedByItsBorderWithoutAWindowManager) { ExpectBorderSizesTheFrame(); }

// One window manager for the suite: a second one started on the same display
// after the first has gone leaves new windows unmapped.
class KitUserPathUnderWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { wm_ = new ostrane::testing::XWindowManager; }
  static void TearDownTestSuite() {
    delete wm_;
    wm_ = nullptr;
  }

 private:
  static ostrane::testing::XWindowManager* wm_;
};
ostrane::testing::XWindowManager* KitUserPathUnderWindowManager::wm_ = nullptr;

TEST_F(KitUserPathUnderWindowManager, FrameWithItsOwnCaptionIsSizedByItsBorder) { ExpectBorderSizesTheFrame(); }

TEST_F(KitUserPathUnderWindowManager, DoubleClickOnTheCaptionMaximisesAndRestores) {
  IsolatedRunEnvironment run;
  UserProgram demo(DemoProgram(), DemoOptions(run));
  const auto frame = xuser::WaitForWindow(kFrameTitle, 40s, demo.Pid());
  ASSERT_TRUE(frame) << demo.Stderr();
  std::this_thread::sleep_for(500ms);
  const auto before = xuser::Geometry(*frame);
  ASSERT_TRUE(before);
  // The caption strip runs along the top inside the border, past the icon; the
  // floating frame the demo makes lies over the right part of the window.
  constexpr int kCaptionX = 60, kCaptionY = 12;
  // The pointer comes from beside it (a move onto its own place would wait for a motion that never comes).
  ASSERT_TRUE(xuser::MoveTo(*frame, kCaptionX + 20, kCaptionY));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(xuser::Click(*frame, kCaptionX, kCaptionY, 1, 2));
  std::optional<XGeometry> now;
  EXPECT_TRUE(xuser::WaitFor(
      [&] {
        now = xuser::Geometry(*frame);
        return now && now->width > before->width + 200 && now->height > before->height + 200;
      },
      15s))
      << "not maximised: " << now->width << "x" << now->height;
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(xuser::Click(*frame, kCaptionX, kCaptionY, 1, 2));
  EXPECT_TRUE(xuser::WaitFor(
      [&] {
        now = xuser::Geometry(*frame);
        return now && now->width == before->width && now->height == before->height;
      },
      15s))
      << "not restored: " << now->width << "x" << now->height;
  demo.End();
}

// The X server resets when its last client leaves, and refuses connections
// meanwhile: the test keeps one open so that each program finds it up.
class KeepDisplayOpen : public ::testing::Environment {
 public:
  void SetUp() override { display_ = XOpenDisplay(nullptr); }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

 private:
  Display* display_ = nullptr;
};
const auto* const kKeepDisplayOpen = ::testing::AddGlobalTestEnvironment(new KeepDisplayOpen);

}  // namespace
