// falkrin-container as a user meets it, under a real X server against the
// real dunmere: registered from the command line, started as a program, the
// control found in its window by the picture it shows, double-clicked through
// the X server, the login typed into the dialog's fields, and the
// administration sheet opened. The administrator's password holds a blank.

#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "remoteadmin/server/tests/support/ManagedServerCleanup.h"
#include "testing/xuser/UserProgram.h"
#include "testing/xuser/XUserSession.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ostrane::falkrin::testing {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::UserProgram;
using ostrane::testing::UserProgramOptions;
using ostrane::testing::XPicture;
using ostrane::testing::XWindowId;
namespace xuser = ostrane::testing::xuser;

// The login picture's key is drawn in this brown, found nowhere else in the window.
constexpr std::uint32_t kKeyBrown = 0x966E14;  // 150, 110, 20
constexpr std::uint32_t kPanelGrey = 0xC0C0C0;
constexpr std::uint32_t kEditWhite = 0xFFFFFF;

struct Spot {
  int x = 0;
  int y = 0;
};

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  void Add(int x, int y) {
    if (Empty()) {
      left = right = x;
      top = bottom = y;
      return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  Spot Centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};

Box BoxOf(const XPicture& picture, std::uint32_t colour) {
  Box box;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y) == colour) box.Add(x, y);
    }
  }
  return box;
}

// Where the control's login picture shows in the window: the middle of its
// key, once the panel around it is painted at its full extent. Nothing when
// the window does not show it.
std::optional<Spot> LoginPictureIn(XWindowId window, XPicture& last) {
  std::optional<Spot> spot;
  xuser::WaitFor(
      [&] {
        auto picture = xuser::Grab(window);
        if (!picture) return false;
        last = *picture;
        const Box key = BoxOf(last, kKeyBrown);
        const Box panel = BoxOf(last, kPanelGrey);
        // The panel is 88 x 31 pixels or more; its frame lines are not grey.
        if (key.Empty() || panel.Empty() || panel.right - panel.left + 3 < 88 || panel.bottom - panel.top + 3 < 31) {
          return false;
        }
        spot = key.Centre();
        return true;
      },
      10s);
  return spot;
}

// The edit fields of a dialog, top to bottom: bands of rows holding a long run of white.
std::vector<Spot> EditFieldsIn(const XPicture& picture) {
  constexpr int kMinimumRun = 40;
  std::vector<Spot> fields;
  int bandTop = -1;
  int runLeft = 0;
  for (int y = 0; y <= picture.height; ++y) {
    int bestLeft = -1;
    if (y < picture.height) {
      for (int x = 0, run = 0; x < picture.width; ++x) {
        run = picture.At(x, y) == kEditWhite ? run + 1 : 0;
        if (run >= kMinimumRun) {
          bestLeft = x - run + 1;
          break;
        }
      }
    }
    if (bestLeft >= 0 && bandTop < 0) {
      bandTop = y;
      runLeft = bestLeft;
    } else if (bestLeft < 0 && bandTop >= 0) {
      if (y - bandTop >= 8) fields.push_back({runLeft + 10, (bandTop + y - 1) / 2});
      bandTop = -1;
    }
  }
  return fields;
}

class ContainerUserPathTest : public dunmere::testing::DunmereTest {
 protected:
  void TearDown() override { dunmere::testing::EndManagedServers(); }

  std::filesystem::path Container() const { return ostrane::testing::BinDir() / "falkrin-container"; }
};

TEST_F(ContainerUserPathTest, ADoubleClickOnTheControlLogsInAndOpensTheSheet) {
  Sql("UPDATE [Admin] SET [Password] = 'open sesame';");
  StartDunmere();

  UserProgramOptions registration;
  registration.args = {"--register"};
  registration.stderrFile = env_.root() / "register-stderr.txt";
  UserProgram registering(Container(), registration);
  const auto registered = registering.WaitForExit(60s);
  ASSERT_TRUE(registered && WIFEXITED(*registered) && WEXITSTATUS(*registered) == 0) << registering.Stderr();

  UserProgramOptions options;
  options.stderrFile = env_.root() / "container-stderr.txt";
  UserProgram container(Container(), options);
  const auto window = xuser::WaitForWindow("Falkrin Container", 30s, container.Pid());
  ASSERT_TRUE(window) << container.Stderr();

  XPicture shown;
  const auto control = LoginPictureIn(*window, shown);
  ASSERT_TRUE(control) << "the container's window does not show the control's login picture ("
                       << shown.width << " x " << shown.height << ")";
  // A busy machine can stretch the pause between the two clicks past the
  // double-click interval; the user then double-clicks again. A second double
  // click while the dialog opens reaches nothing: the dialog is modal.
  std::optional<XWindowId> login;
  for (int attempt = 0; attempt < 6 && !login; ++attempt) {
    ASSERT_TRUE(xuser::Click(*window, control->x, control->y, 1, 2));
    login = xuser::WaitForWindow("Login Validation", 10s, container.Pid());
  }
  ASSERT_TRUE(login) << "no login dialog after the double click\n" << container.Stderr();
  std::vector<Spot> fields;
  ASSERT_TRUE(xuser::WaitFor([&] {
    auto picture = xuser::Grab(*login);
    if (picture) fields = EditFieldsIn(*picture);
    return fields.size() == 2;
  })) << fields.size() << " edit fields seen in the login dialog";
  ASSERT_TRUE(xuser::Click(*login, fields[0].x, fields[0].y));
  ASSERT_TRUE(xuser::Type("postmaster"));
  ASSERT_TRUE(xuser::Click(*login, fields[1].x, fields[1].y));
  ASSERT_TRUE(xuser::Type("open sesame"));
  ASSERT_TRUE(xuser::Key("Return"));

  const auto sheet = xuser::WaitForWindow("Falkrin Administration", 30s, container.Pid());
  ASSERT_TRUE(sheet) << "no administration sheet after the login\n" << container.Stderr() << dunmere_->Stderr();
  EXPECT_TRUE(xuser::WindowsTitled("Login Validation", container.Pid()).empty());
  // The sheet shows its System page: the name server and the administrator's name, in two fields.
  EXPECT_TRUE(xuser::WaitFor([&] {
    auto picture = xuser::Grab(*sheet);
    return picture && EditFieldsIn(*picture).size() == 2;
  })) << "the sheet does not show its System page";

  // Closed as a window manager's close button closes it, the sheet goes; the container stays.
  ASSERT_TRUE(xuser::Close(*sheet));
  EXPECT_TRUE(xuser::WaitFor([&] { return xuser::WindowsTitled("Falkrin Administration", container.Pid()).empty(); }));
  EXPECT_FALSE(container.Ended()) << container.Stderr();
  container.End();
}

}  // namespace
}  // namespace ostrane::falkrin::testing
