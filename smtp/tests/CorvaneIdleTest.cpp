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

// A silent client is cut after 120 s, one that stopped in the middle of its
// message body after 240 s; both read the 421 (the sender keeps the message)
// and then the orderly close, not a reset.
TEST(CorvaneIdleTest, IdleClientsAreTimedOutWith421AfterTheirLimit) {
  ostrane::testing::IsolatedRunEnvironment env;
  ostrane::testing::TestDatabase db;
  db.SeedFirstInstallation();
  ostrane::testing::ServerProcess server(ostrane::testing::BinDir() / "corvane", {}, env.root() / "stderr.txt");
  ASSERT_TRUE(ostrane::testing::WaitUntil([] { return ostrane::testing::IsListening(25); }));

  ostrane::testing::LineClient silent("127.0.0.1", 25);
  ostrane::testing::LineClient inData("127.0.0.1", 25);
  auto connected = std::chrono::steady_clock::now();
  ASSERT_THAT(silent.ReadLine().value_or(""), ::testing::StartsWith("220 "));
  ASSERT_THAT(inData.ReadLine().value_or(""), ::testing::StartsWith("220 "));
  for (const char* line : {"HELO client\r\n", "MAIL FROM:<someone@remote.test>\r\n",
                           "RCPT TO:<postmaster@example.test>\r\n"}) {
    ASSERT_TRUE(inData.Send(line));
    ASSERT_THAT(inData.ReadLine().value_or(""), ::testing::StartsWith("250 ")) << line;
  }
  ASSERT_TRUE(inData.Send("DATA\r\n"));
  ASSERT_THAT(inData.ReadLine().value_or(""), ::testing::StartsWith("354 "));
  ASSERT_TRUE(inData.Send("Subject: unfinished\r\n\r\nthe first line of the body\r\n"));

  auto reply = silent.ReadLine(145s);
  auto waited = std::chrono::steady_clock::now() - connected;
  EXPECT_EQ(reply, "421 Idle Time Out\r\n");
  EXPECT_GT(waited, 120s);
  EXPECT_LT(waited, 200s);  // the idle limit, not the longer one of a session in DATA
  EXPECT_TRUE(silent.WaitForClose());
  EXPECT_FALSE(silent.WasReset());

  reply = inData.ReadLine(125s);
  waited = std::chrono::steady_clock::now() - connected;
  EXPECT_EQ(reply, "421 Idle Time Out\r\n");
  EXPECT_GT(waited, 240s);
  EXPECT_TRUE(inData.WaitForClose());
  EXPECT_FALSE(inData.WasReset());
}

}  // namespace
}  // namespace ostrane
