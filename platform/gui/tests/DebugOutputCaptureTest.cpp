#include "platform/gui/CapturedOutputList.h"
#include "platform/gui/DebugOutputCaptureProc.h"
#include "platform/gui/ScriptedUi.h"

#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"
#include "platform/diag/DebugOutput.h"
#include "platform/diag/tests/ChildProcess.h"
#include "platform/diag/tests/DiagTestSupport.h"
#include "testing/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace ostrane::gui {
namespace {

using ostrane::testing::ChildProcess;
using ostrane::testing::Helper;

class DebugOutputCaptureTest : public ::testing::Test {
 protected:
  void TearDown() override { debug_channel::UnlinkObjects(debug_channel::NamesFor(RunDir())); }

  // A list fed by a capture owner, as a page wires them.
  struct Page {
    CapturedOutputList list;
    DebugOutputCaptureProc capture;
    Page() { QObject::connect(&capture, &DebugOutputCaptureProc::rowCaptured, &list, &CapturedOutputList::AddOutputRow); }
    bool WaitForRows(int count) {
      return QTest::qWaitFor([&] { return list.RowCount() >= count; }, 10000);
    }
  };

  // True once no capturer owns this run directory's channel.
  static bool ChannelFree() {
    DebugCapture probe;
    return static_cast<bool>(probe.Start([](const DebugLine&) {}));
  }

  ostrane::testing::IsolatedRunEnvironment env_;
  ScriptedUi ui_;
};

TEST_F(DebugOutputCaptureTest, LinesOfAnotherProgramBecomeRowsNewestOnTop) {
  Page page;
  page.capture.ToggleWatch();
  ASSERT_TRUE(page.capture.Watching());

  // The writer runs as pid 7 of a pid namespace of its own: five short-lived
  // processes take 2 to 6 after the shell's 1.
  const std::string command = "unshare --pid --fork sh -c '/bin/true; /bin/true; /bin/true; /bin/true; /bin/true; "
                              "\"$0\" write \"first line\r\n\" \"kept\rdropped\nalso dropped\" last \"\xff\xfe as written\"; "
                              "exit $?' " +
                              Helper().string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(page.WaitForRows(4));

  // Bytes that are not UTF-8 are kept as written.
  const auto rows = page.list.Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].text, "\xff\xfe as written");
  EXPECT_EQ(rows[1].text, "last");
  EXPECT_EQ(rows[2].text, "kept");
  EXPECT_EQ(rows[3].text, "first line");
  for (const auto& row : rows) {
    EXPECT_EQ(row.pid, "  7");
    EXPECT_FALSE(row.time.empty());
  }
  EXPECT_TRUE(ui_.Calls().empty());
}

TEST_F(DebugOutputCaptureTest, ChannelOwnedByAnotherProgramCapturesNothingSilently) {
  ChildProcess other(Helper(), {"capture"});
  ASSERT_EQ(other.ReadLine(), "started");

  Page page;
  QSignalSpy changes(&page.capture, &DebugOutputCaptureProc::watchingChanged);
  page.capture.ToggleWatch();
  EXPECT_FALSE(page.capture.Watching());
  EXPECT_TRUE(changes.isEmpty());   // never shown as watching
  EXPECT_TRUE(ui_.Calls().empty());

  OutputDebugString("for the other program");
  EXPECT_EQ(other.ReadLine(), std::to_string(::getpid()) + " for the other program");
  QTest::qWait(50);
  EXPECT_EQ(page.list.RowCount(), 0);
}

TEST_F(DebugOutputCaptureTest, ChannelThatCannotBeSetUpIsReportedWithTheErrorNumber) {
  const auto plainFile = env_.root() / "plain-file";
  { std::ofstream(plainFile) << "x"; }
  ostrane::testing::ScopedEnv runDir("OSTRANE_RUN_DIR", (plainFile / "run").string());
  ui_.AnswerMessageBox(IDOK);

  Page page;
  page.capture.ToggleWatch();
  EXPECT_FALSE(page.capture.Watching());
  ASSERT_EQ(ui_.MessageTexts().size(), 1);
  EXPECT_EQ(ui_.MessageTexts()[0], "Unable to create the synchronization object, GetLastError returned 20\n");
  EXPECT_EQ(ui_.Calls()[0].flags, MB_OK | MB_ICONSTOP);
}

// Lines the GUI thread writes itself while watching: its writes wait for the
// capture thread, which must never wait for the GUI thread in turn.
TEST_F(DebugOutputCaptureTest, OwnTraceLinesAreCapturedNotDropped) {
  Page page;
  page.capture.ToggleWatch();
  ASSERT_TRUE(page.capture.Watching());
  constexpr int kLines = 30;
  for (int i = 0; i < kLines; ++i) OutputDebugString("own line " + std::to_string(i));
  ASSERT_TRUE(page.WaitForRows(kLines));
  QTest::qWait(20);
  const auto rows = page.list.Rows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kLines));
  EXPECT_EQ(rows.front().text, "own line " + std::to_string(kLines - 1));
  EXPECT_EQ(rows.back().text, "own line 0");
  EXPECT_EQ(rows.front().pid, QString::asprintf("%3u", static_cast<unsigned>(::getpid())).toStdString());
}

TEST_F(DebugOutputCaptureTest, StoppingOrDestroyingTheOwnerReleasesTheChannel) {
  {
    Page page;
    QSignalSpy changes(&page.capture, &DebugOutputCaptureProc::watchingChanged);
    page.capture.ToggleWatch();
    page.capture.ToggleWatch();
    EXPECT_FALSE(page.capture.Watching());
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
    EXPECT_TRUE(ChannelFree());

    page.capture.ToggleWatch();   // watching when the page goes
    ASSERT_TRUE(page.capture.Watching());
    OutputDebugString("queued while the page goes");
  }
  EXPECT_TRUE(ChannelFree());
  QTest::qWait(20);   // a row still queued for the gone page is dropped, not delivered
}

}  // namespace
}  // namespace ostrane::gui
