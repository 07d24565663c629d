#include "serverhost/TraceLog.h"

#include "platform/loop/UiThread.h"
#include "serverhost/tests/support/DebugLineCollector.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace ostrane {
namespace {

TEST(SessionTraceLineTest, HandleIsAtLeastThreeWideBlankPadded) {
  EXPECT_EQ(SessionTraceLine("Corvane", 1, "x"), "Corvane(  1): x");
  EXPECT_EQ(SessionTraceLine("Sellivo", 42, "Thread Starting Up\n"), "Sellivo( 42): Thread Starting Up\n");
  EXPECT_EQ(SessionTraceLine("Dunmere", 1234, ""), "Dunmere(1234): ");
}

class TraceLogTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTraceIdentity("Corvane", 1024); }

  ostrane::testing::IsolatedRunEnvironment env_;
  ostrane::testing::DebugLineCollector debug_;
};

// Writes one session line from a session-like UI thread and reports its handle.
class TracingThread : public UiThread {
 public:
  explicit TracingThread(std::promise<unsigned> handle) : handle_(std::move(handle)) {}
  bool InitInstance() override {
    WriteSessionLog("Thread Starting Up %d\n", 7);
    handle_.set_value(CurrentThreadHandle());
    return false;
  }

 private:
  std::promise<unsigned> handle_;
};

TEST_F(TraceLogTest, SessionLineCarriesTheWritingThreadsHandle) {
  std::promise<unsigned> promise;
  auto handle = promise.get_future();
  ASSERT_TRUE((new TracingThread(std::move(promise)))->CreateThread());
  unsigned value = handle.get();
  EXPECT_GE(value, 2u);

  char expected[64];
  std::snprintf(expected, sizeof expected, "Corvane(%3u): Thread Starting Up 7\n", value);
  EXPECT_TRUE(debug_.WaitForText(expected)) << expected;

  WriteSessionLog("main %s", "thread");
  EXPECT_TRUE(debug_.WaitForText("Corvane(  1): main thread"));
}

TEST_F(TraceLogTest, LongTextIsCutToTheServersBuffer) {
  const std::string longText(3000, 'a');
  WriteSessionLog("%s", longText.c_str());
  EXPECT_TRUE(debug_.WaitForText("Corvane(  1): " + std::string(1023, 'a')));

  SetTraceIdentity("Sellivo", 512);
  WriteSessionLog("%s", longText.c_str());
  EXPECT_TRUE(debug_.WaitForText("Sellivo(  1): " + std::string(511, 'a')));

  WriteFrameLog("%s", longText.c_str());
  EXPECT_TRUE(debug_.WaitForText("Sellivo: " + std::string(511, 'a')));
}

TEST_F(TraceLogTest, FrameLineHasNoHandle) {
  WriteFrameLog("Creating Msg Window");
  EXPECT_TRUE(debug_.WaitForText("Corvane: Creating Msg Window"));
}

}  // namespace
}  // namespace ostrane
