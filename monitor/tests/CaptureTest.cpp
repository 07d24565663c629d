// Watch and Clear on the frame, with a real debug channel: lines of another
// program (diag_helper) become rows, a channel another capturer owns leaves
// the Watch button unchecked, and a frame closed while watching frees it.

#include "monitor/MonitorCommands.h"
#include "monitor/tests/PryvelTestFixture.h"
#include "platform/diag/DebugOutput.h"
#include "platform/diag/tests/ChildProcess.h"
#include "platform/diag/tests/DiagTestSupport.h"
#include "platform/gui/DebugOutputCaptureProc.h"
#include "toolkit/toolbars/KitCustomToolBar.h"

#include <QTest>

namespace ostrane::monitor {
namespace {

using namespace toolkit;
using ostrane::testing::ChildProcess;
using ostrane::testing::Helper;
using testsupport::PryvelTest;

// Index of the Watch button on the frame's system toolbar, shared by the click helper and the
// checked-state helper.
constexpr int kWatchButton = 3;

// Starting a throwaway capture succeeds only while no other capturer holds the debug channel.
bool ChannelFree() {
  DebugCapture probe;
  return static_cast<bool>(probe.Start([](const DebugLine&) {}));
}

void ClickWatch(CMainFrame& frame) {
  KitCustomToolBar* toolbar = frame.SystemToolBar();
  // Clicks the centre of the button's rectangle, as a user would.
  QTest::mouseClick(toolbar, Qt::LeftButton, {}, toolbar->Button(kWatchButton)->Rect().center());
}

bool WatchChecked(CMainFrame& frame) { return frame.SystemToolBar()->Button(kWatchButton)->Is(TBBS_CHECKED); }

TEST_F(PryvelTest, WatchShowsLinesOfAnotherProgramWithItsPidAndClearEmptiesTheList) {
  CMainFrame& frame = MakeFrame();
  ClickWatch(frame);
  ASSERT_TRUE(frame.Capture().Watching());
  // The button's checked state is only refreshed by this call, so each check of the button comes
  // after it.
  UpdateCommandStates();
  EXPECT_TRUE(WatchChecked(frame));

  ChildProcess writer(Helper(), {"write", "first line\r\n", "second"});
  const pid_t pid = writer.Pid();
  EXPECT_EQ(writer.Wait(), 0);
  // Lines from the other process arrive asynchronously, so the test waits up to ten seconds for
  // both rows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.View()->RowCount() >= 2; }, 10000));
  const auto rows = frame.View()->Rows();
  ASSERT_EQ(rows.size(), 2u);
  // The newest row is listed first, and the trailing CR LF of "first line" is not part of its
  // text.
  EXPECT_EQ(rows[0].text, "second");
  EXPECT_EQ(rows[1].text, "first line");
  // The pid column is formatted with %3u, so it is padded to at least three characters.
  for (const auto& row : rows) EXPECT_EQ(row.pid, QString::asprintf("%3u", static_cast<unsigned>(pid)).toStdString());

  ClickWatch(frame);
  EXPECT_FALSE(frame.Capture().Watching());
  UpdateCommandStates();
  EXPECT_FALSE(WatchChecked(frame));

  // Answering No to the Clear question keeps both rows, while Yes empties the list.
  ui.AnswerMessageBox(gui::IDNO);
  frame.RunCommand(ID_CLEAR_LOG);
  EXPECT_EQ(frame.View()->RowCount(), 2);
  ui.AnswerMessageBox(gui::IDYES);
  frame.RunCommand(ID_CLEAR_LOG);
  EXPECT_EQ(frame.View()->RowCount(), 0);
}

TEST_F(PryvelTest, WatchRefusedWhileAnotherProgramCapturesLeavesTheButtonUnchecked) {
  ChildProcess other(Helper(), {"capture"});
  ASSERT_EQ(other.ReadLine(), "started");
  CMainFrame& frame = MakeFrame();
  ClickWatch(frame);
  EXPECT_FALSE(frame.Capture().Watching());
  UpdateCommandStates();
  EXPECT_FALSE(WatchChecked(frame));
  // A refused Watch shows no message box.
  EXPECT_TRUE(ui.Calls().empty());

  ChildProcess writer(Helper(), {"write", "for the other program"});
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_TRUE(other.ReadLine().value_or("").ends_with("for the other program"));
  // The short wait gives any stray line time to reach the frame before the test checks that none
  // did.
  QTest::qWait(50);
  EXPECT_EQ(frame.View()->RowCount(), 0);
}

TEST_F(PryvelTest, FrameClosedWhileWatchingLeavesTheChannelFree) {
  CMainFrame& frame = MakeFrame();
  frame.RunCommand(ID_WATCH);
  ASSERT_TRUE(frame.Capture().Watching());
  // While this frame watches, a second capture cannot start, and closing the frame must release
  // the channel.
  EXPECT_FALSE(ChannelFree());
  CloseFrame();
  EXPECT_TRUE(ChannelFree());
}

}  // namespace
}  // namespace ostrane::monitor
