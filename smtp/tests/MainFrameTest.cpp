// The SMTP main window created in this process (inside the test's network
// namespace): the settings it takes from the database.

#include "smtp/MainFrame.h"

#include "platform/loop/EventLoop.h"
#include "smtp/CorvaneProfile.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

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

// A killed run leaves the spool files of the messages it was receiving; the next
// start removes them from the domains' and the queue directory, and nothing else.
TEST(MainFrameStartTest, RemovesSpoolFilesAKilledRunLeft) {
  ostrane::testing::IsolatedRunEnvironment env;
  ostrane::testing::TestDatabase db;
  ostrane::testing::FirstInstallation values;
  values.smtpPort = 2525;
  db.SeedFirstInstallation(values);
  const auto mail = db.MailDir(values.domainName);
  std::filesystem::create_directories(mail);
  std::filesystem::create_directories(db.QueueDir());
  const std::vector<std::filesystem::path> leftovers{mail / "2.xob", mail / "17.xob", db.QueueDir() / "3.xob"};
  const std::vector<std::filesystem::path> kept{mail / "postmaster.box", mail / "notes.xob", db.QueueDir() / "0000001A.QUE"};
  for (const auto& path : leftovers) std::ofstream(path) << "MAIL FROM\r\n";
  for (const auto& path : kept) std::ofstream(path) << "kept\r\n";

  EventLoop loop;
  CMainFrame frame(CorvaneProfile(), false);
  ASSERT_TRUE(frame.Create());
  for (const auto& path : leftovers) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

}  // namespace
}  // namespace ostrane
