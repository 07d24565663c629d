// The idle time-out against the real clock: one case, labelled slow. The
// limits themselves are covered with an injected clock in the server host's tests.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

TEST(CorvaneIdleTest, SilentClientIsTimedOutBetween120And133SecondsAfterConnecting) {
  ostrane::testing::IsolatedRunEnvironment env;
  ostrane::testing::TestDatabase db;
  db.SeedFirstInstallation();
  ostrane::testing::ServerProcess server(ostrane::testing::BinDir() / "corvane", {}, env.root() / "stderr.txt");
  ASSERT_TRUE(ostrane::testing::WaitUntil([] { return ostrane::testing::IsListening(25); }));

  ostrane::testing::LineClient client("127.0.0.1", 25);
  auto connected = std::chrono::steady_clock::now();
  ASSERT_THAT(client.ReadLine().value_or(""), ::testing::StartsWith("220 "));
  auto reply = client.ReadLine(145s);
  auto waited = std::chrono::steady_clock::now() - connected;
  EXPECT_EQ(reply, "250 Idle Time Out\r\n");
  EXPECT_GT(waited, 120s);
  EXPECT_LT(waited, 133s);  // the sweep runs every 10 s, counted from the end of the last one
  EXPECT_EQ(client.ReadLine(), "250 RSET OK\r\n");
  EXPECT_EQ(client.ReadLine(), "221 Closing connection. Goodbye.\r\n");
  EXPECT_TRUE(client.WaitForClose());
}

}  // namespace
}  // namespace ostrane
