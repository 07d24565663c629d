// Saving a log over the file it came from on a file system that runs out of
// room: a 64 KB tmpfs mounted in the test's own mount namespace (the test runs
// through testing/netns-run.sh, which gives it one).

#include "monitor/MonitorCommands.h"
#include "monitor/tests/PryvelTestFixture.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace ostrane::monitor {
namespace {

using testsupport::PryvelTest;

std::string Namespace(const char* process) {
  char link[64] = {};
  const auto n = ::readlink((std::string("/proc/") + process + "/ns/mnt").c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

// A tmpfs of `size` on `dir` for the scope; only ever mounted in a mount
// namespace of the test's own, so the machine's mounts stay as they are.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& dir, const char* size) : dir_(dir) {
    if (Namespace("self").empty() || Namespace("self") == Namespace("1")) {
      ADD_FAILURE() << "not in a mount namespace of its own: run the test through testing/netns-run.sh";
      return;
    }
    std::filesystem::create_directories(dir_);
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) ADD_FAILURE() << "mount tmpfs: " << std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

TEST_F(PryvelTest, SaveOnAFullFileSystemReportsItAndLeavesTheOldFileWhole) {
  const auto dir = File("small");
  SmallFileSystem small(dir, "64k");
  ASSERT_TRUE(small.Mounted());
  std::string old;
  for (int i = 0; i < 500; ++i) old += "Sun Dec 13 15:00:00 2026\t 42\tan older line of the log, number " + std::to_string(i) + "\r\n";
  const auto log = dir / "log.tolm";
  WriteFile(log, old);
  ASSERT_EQ(ReadFile(log), old);

  CMainFrame& frame = MakeFrame();
  ASSERT_TRUE(OpenAndWait(log));
  for (int i = 0; i < 600; ++i) frame.AddOutputRow(42, "a newly captured line, number " + QByteArray::number(i));
  const QString title = frame.windowTitle();
  ui.AnswerMessageBox(gui::IDOK);
  frame.RunCommand(ID_FILE_SAVE);  // Ctrl+S

  EXPECT_EQ(ui.MessageTexts(), QStringList{"Could not write the log file: No space left on device."});
  EXPECT_EQ(ui.Calls().back().flags & gui::MB_ICONMASK, gui::MB_ICONSTOP);
  EXPECT_TRUE(ReadFile(log) == old) << "the old log was changed: " << ReadFile(log).size() << " bytes now";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"log.tolm"});  // nothing left aside, filling the disk
  EXPECT_EQ(frame.windowTitle(), title);
  EXPECT_EQ(frame.View()->RowCount(), 1100);
}

}  // namespace
}  // namespace ostrane::monitor
