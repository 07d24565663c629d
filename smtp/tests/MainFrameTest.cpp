// The SMTP main window created in this process (inside the test's network
// namespace): the settings it takes from the database.

#include "smtp/MainFrame.h"

#include "platform/loop/EventLoop.h"
#include "smtp/CorvaneProfile.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace ostrane {
namespace {

struct RetryCase {
  const char* name;
  long checkQue;
  long expectedMinutes;
};

class MainFrameRetryTest : public ::testing::TestWithParam<RetryCase> {
 protected:
  ostrane::testing::IsolatedRunEnvironment env_;
  ostrane::testing::TestDatabase db_;
};

// A retry interval of 0 or less minutes would run the delayed queue without pause.
TEST_P(MainFrameRetryTest, RetryIntervalIsAtLeastOneMinute) {
  ostrane::testing::FirstInstallation values;
  values.checkQueMinutes = GetParam().checkQue;
  values.smtpPort = 2525;
  db_.SeedFirstInstallation(values);

  EventLoop loop;
  CMainFrame frame(CorvaneProfile(), false);
  ASSERT_TRUE(frame.Create());
  EXPECT_EQ(frame.RetryMinutes(), GetParam().expectedMinutes);
  EXPECT_EQ(frame.QueueDirectory(), db_.QueueDir().string());
  EXPECT_EQ(frame.NameServer(), "127.0.0.1");
}

INSTANTIATE_TEST_SUITE_P(CheckQue, MainFrameRetryTest,
                         ::testing::Values(RetryCase{"Zero", 0, 1}, RetryCase{"Negative", -5, 1},
                                           RetryCase{"One", 1, 1}, RetryCase{"Seven", 7, 7}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace ostrane
