// The monitor as a user runs it: started as a process under a real X server
// (Xvfb), driven through it, results read from its windows and files.
//
//   cd files; pryvel good.tolm     the window is titled with the full path, and
//                                  Ctrl+S saves by writing a new file over it
//   pryvel pipe.tolm (a FIFO)      the box "Could not open the log file." shows
//                                  at once, the window still answering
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

  const auto frame = xuser::WaitForWindow("Pryvel", std::chrono::seconds(30), pryvel.Pid());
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
  const auto frame = xuser::WaitForWindow("Pryvel", std::chrono::seconds(30), pryvel.Pid());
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
  ASSERT_TRUE(xuser::Key("Return"));
  ASSERT_TRUE(next(*question)) << "No did not lead back to the picker";
  ASSERT_TRUE(xuser::Key("Escape"));
  ASSERT_TRUE(xuser::WaitFor([&] { return saveAsWindows().empty(); }));
  std::ifstream kept(files_ / "old.tolm", std::ios::binary);
  std::ostringstream content;
  content << kept.rdbuf();
  EXPECT_EQ(content.str(), rows);
  EXPECT_FALSE(pryvel.Ended());
}

}  // namespace
}  // namespace ostrane::monitor
