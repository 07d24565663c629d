// Saving a log over the file it came from on a file system that runs out of
// room: a 64 KB tmpfs mounted in the test's own mount namespace (the test runs
// through testing/netns-run.sh, which gives it one).

#include "monitor/MonitorCommands.h"
#include "monitor/tests/PryvelTestFixture.h"
#include "testing/SmallFileSystem.h"

#include <set>

namespace ostrane::monitor {
namespace {

using ostrane::testing::SmallFileSystem;
using testsupport::PryvelTest;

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
