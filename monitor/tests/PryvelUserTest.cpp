// The monitor as a user runs it: started as a process under a real X server
// (Xvfb), driven through it, results read from its windows and files.
//
//   cd files; pryvel good.tolm     the window is titled with the full path, and
//                                  Ctrl+S saves by writing a new file over it
//   pryvel pipe.tolm (a FIFO)      the box "Could not open the log file." shows
//                                  at once, the window still answering; the
//                                  same from the Open dialog (Ctrl+O), after
//                                  which the window goes on as before
//   pryvel, Ctrl+S, "old" typed     asked before old.tolm is replaced; No keeps it

#include "testing/Fifo.h"
#include "testing/TestEnvironment.h"
#include "testing/xuser/UserProgram.h"
#include "testing/xuser/XUserSession.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace ostrane::monitor {
namespace {

namespace fs = std::filesystem;
namespace xuser = ostrane::testing::xuser;
using ostrane::testing::UserProgram;
using ostrane::testing::UserProgramOptions;

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class PryvelUserTest : public ::testing::Test {
 protected:
  PryvelUserTest() { fs::create_directories(files_); }

  UserProgram Start(const std::string& argument) {
    UserProgramOptions options;
    if (!argument.empty()) options.args = {argument};
    options.workingDirectory = files_;
    options.stderrFile = run_.root() / "pryvel.stderr";
    return UserProgram(ostrane::testing::BinDir() / "pryvel", options);
  }

  // The frame while it has no file: among the windows captioned "Pryvel" (the
  // splash and the message boxes are too), the one of at least its minimum width.
  static std::optional<ostrane::testing::XWindowId> UntitledFrame(const UserProgram& program) {
    std::optional<ostrane::testing::XWindowId> frame;
    xuser::WaitFor(
        [&] {
          for (const auto window : xuser::WindowsTitled("Pryvel", program.Pid())) {
            const auto geometry = xuser::Geometry(window);
            if (geometry && geometry->width >= 500) frame = window;
          }
          return frame.has_value();
        },
        std::chrono::seconds(60));
    return frame;
  }

  // Waits until `window` has the keyboard: a window just shown takes it a
  // little later, and keys sent before would go elsewhere.
  static bool HasKeyboard(ostrane::testing::XWindowId window) {
    return xuser::WaitFor([&] {
      const auto focus = xuser::Capture({"xdotool", "getwindowfocus"});
      return focus && std::stoul(*focus) == window;
    });
  }

  ostrane::testing::IsolatedRunEnvironment run_;
  const fs::path files_ = run_.root() / "files";
};

TEST_F(PryvelUserTest, RelativeNameTitlesTheWindowWithTheFullPathAndCtrlSWritesTheFileAnew) {
  const std::string rows = "Sun Dec 13 15:00:00 2026\t 42\tfirst\r\nSun Dec 13 15:00:01 2026\t 42\tsecond\r\n";
  std::ofstream(files_ / "good.tolm", std::ios::binary) << rows;
  const ino_t before = InodeOf(files_ / "good.tolm");
  UserProgram pryvel = Start("good.tolm");

  const auto window = xuser::WaitForWindow((files_ / "good.tolm").string() + " - Pryvel", std::chrono::seconds(30),
                                           pryvel.Pid());
  ASSERT_TRUE(window) << pryvel.Stderr();
  ASSERT_TRUE(xuser::Activate(*window));
  // The first key only takes the splash away (when it still shows).
  ASSERT_TRUE(xuser::Key("Escape"));
  ASSERT_TRUE(xuser::WaitFor([&] {
    xuser::Key("ctrl+s");
    return InodeOf(files_ / "good.tolm") != before;
  })) << "Ctrl+S wrote nothing";
  std::ifstream saved(files_ / "good.tolm", std::ios::binary);
  std::ostringstream content;
  content << saved.rdbuf();
  EXPECT_EQ(content.str(), rows);
  EXPECT_EQ(std::distance(fs::directory_iterator(files_), fs::directory_iterator()), 1);  // nothing left aside

  ASSERT_TRUE(xuser::Close(*window));
  const auto status = pryvel.WaitForExit(std::chrono::seconds(30));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(PryvelUserTest, FifoOnTheCommandLineIsRefusedWithTheWindowAnswering) {
  // Were the FIFO opened the blocking way, its watcher would let the program
  // go on to load what it writes: the window would show it, and no box.
  ostrane::testing::Fifo fifo(files_ / "pipe.tolm", "Sun\t  9\tread from the FIFO\r\n");
  UserProgram pryvel = Start("pipe.tolm");

  const auto frame = UntitledFrame(pryvel);
  ASSERT_TRUE(frame) << pryvel.Stderr();

  // The box takes the keyboard (the first key press may only hide the splash);
  // its OK ends the program, as a file named on the command line that does not
  // open does. Nothing else in the window ends it on Return.
  std::optional<int> status;
  ASSERT_TRUE(xuser::WaitFor([&] {
    status = pryvel.Ended();
    if (!status) xuser::Key("Return");
    return status.has_value();
  })) << "no box took the Return key";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(fifo.Releases(), 0);
}

TEST_F(PryvelUserTest, SaveAsAsksBeforeReplacingTheFileANameWithoutExtensionMeans) {
  const std::string rows = "Sun Dec 13 15:00:00 2026\t 42\told\r\n";
  std::ofstream(files_ / "old.tolm", std::ios::binary) << rows;
  UserProgram pryvel = Start("");
  const auto frame = UntitledFrame(pryvel);
  ASSERT_TRUE(frame) << pryvel.Stderr();
  ASSERT_TRUE(xuser::Activate(*frame));

  // Ctrl+S on a list never saved opens the Save As picker (a first key press
  // may only hide the splash).
  auto saveAsWindows = [&] { return xuser::WindowsTitled("Save As", pryvel.Pid()); };
  ASSERT_TRUE(xuser::WaitFor([&] {
    if (!saveAsWindows().empty()) return true;
    xuser::Key("ctrl+s");
    return false;
  })) << "Ctrl+S showed no Save As picker";
  const auto picker = saveAsWindows().front();
  ASSERT_TRUE(HasKeyboard(picker));
  ASSERT_TRUE(xuser::Type((files_ / "old").string()));
  ASSERT_TRUE(xuser::Key("Return"));

  // The question, whose default answer No leads back to the picker; Escape
  // leaves it, and the old file was never touched.
  // Each window that follows is a new one, shown alone.
  auto next = [&](ostrane::testing::XWindowId previous) {
    std::optional<ostrane::testing::XWindowId> window;
    xuser::WaitFor([&] {
      const auto shown = saveAsWindows();
      if (shown.size() == 1 && shown.front() != previous) window = shown.front();
      return window.has_value();
    });
    return window;
  };
  const auto question = next(picker);
  ASSERT_TRUE(question) << "old.tolm was not asked about";
  ASSERT_TRUE(HasKeyboard(*question));
  ASSERT_TRUE(xuser::Key("Return"));
  const auto again = next(*question);
  ASSERT_TRUE(again) << "No did not lead back to the picker";
  ASSERT_TRUE(HasKeyboard(*again));
  ASSERT_TRUE(xuser::Key("Escape"));
  ASSERT_TRUE(xuser::WaitFor([&] { return saveAsWindows().empty(); }));
  std::ifstream kept(files_ / "old.tolm", std::ios::binary);
  std::ostringstream content;
  content << kept.rdbuf();
  EXPECT_EQ(content.str(), rows);
  EXPECT_FALSE(pryvel.Ended());
}

TEST_F(PryvelUserTest, FifoFromTheOpenDialogIsRefusedAndTheWindowGoesOn) {
  ostrane::testing::Fifo fifo(files_ / "pipe.tolm", "Sun\t  9\tread from the FIFO\r\n");
  UserProgram pryvel = Start("");
  const auto frame = UntitledFrame(pryvel);
  ASSERT_TRUE(frame) << pryvel.Stderr();
  ASSERT_TRUE(xuser::Activate(*frame));
  ASSERT_TRUE(xuser::WaitFor([&] {
    if (!xuser::WindowsTitled("Open", pryvel.Pid()).empty()) return true;
    xuser::Key("ctrl+o");  // the first key press may only hide the splash
    return false;
  })) << "Ctrl+O showed no Open dialog";
  ASSERT_TRUE(HasKeyboard(xuser::WindowsTitled("Open", pryvel.Pid()).front()));
  ASSERT_TRUE(xuser::Type(fifo.path().string()));
  ASSERT_TRUE(xuser::Key("Return"));

  // The box (captioned "Pryvel" like the untitled frame) shows over the frame,
  // takes OK, and the window goes on with no file.
  auto pryvelWindows = [&] { return xuser::WindowsTitled("Pryvel", pryvel.Pid()); };
  ASSERT_TRUE(xuser::WaitFor([&] { return xuser::WindowsTitled("Open", pryvel.Pid()).empty() && pryvelWindows().size() == 2; }))
      << "no box";
  ASSERT_TRUE(xuser::WaitFor([&] {
    if (pryvelWindows() == std::vector{*frame}) return true;
    xuser::Key("Return");  // again, should the box not have had the keyboard yet
    return false;
  })) << "the box did not go";
  EXPECT_FALSE(pryvel.Ended());
  EXPECT_EQ(xuser::Title(*frame), "Pryvel");
  EXPECT_EQ(fifo.Releases(), 0);
}

}  // namespace
}  // namespace ostrane::monitor
