#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/diag/DebugOutput.h"
#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"
#include "platform/diag/DebugWriter.h"
#include "platform/diag/tests/ChildProcess.h"
#include "platform/diag/tests/DiagTestSupport.h"
#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Helper;
using testing::LineCollector;
using testing::TimeOf;

class DebugOutputRealTimeTest : public ::testing::Test {
 protected:
  // Capturers killed by a test leave their objects behind.
  void TearDown() override { debug_channel::UnlinkObjects(debug_channel::NamesFor(RunDir())); }
  testing::IsolatedRunEnvironment env_;
};

TEST_F(DebugOutputRealTimeTest, WriterKilledWhileHoldingTheBufferDoesNotStallTheChannel) {
  LineCollector lines;
  DebugCapture capture;
  ASSERT_TRUE(capture.Start(lines.Sink()));
  ChildProcess dead(Helper(), {"take-buffer"});
  ASSERT_EQ(dead.Wait(), 0);

  // The capturer notices the buffer nobody is filling and hands it out again.
  OutputDebugString("after the dead writer", 3s);
  auto got = lines.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "after the dead writer");
}

// Real time: a replaced owner lock file is looked for only now and then.
TEST_F(DebugOutputRealTimeTest, WriterFindsTheCapturerOfARunDirectoryMadeAfresh) {
  OutputDebugString("before");   // the writer now holds the old lock file open
  std::filesystem::remove_all(RunDir());
  std::filesystem::create_directories(RunDir());
  LineCollector lines;
  DebugCapture capture;
  ASSERT_TRUE(capture.Start(lines.Sink()));
  std::this_thread::sleep_for(DebugWriter::kReplacedLockCheck + 20ms);
  OutputDebugString("after");
  auto got = lines.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "after");
}

}  // namespace
}  // namespace ostrane
