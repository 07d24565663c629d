// The idle time-out against the real clock: one case, labelled slow. The
// limits themselves are covered with an injected clock in the server host's tests.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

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

  // Each wait is counted from the connection and bounded generously: the test
  // shows which limit applies, not how promptly a loaded machine applies it.
  const auto sinceConnected = [&] { return std::chrono::steady_clock::now() - connected; };
  const auto until = [&](std::chrono::seconds bound) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(connected + bound - std::chrono::steady_clock::now(),
                                                                          std::chrono::steady_clock::duration::zero()));
  };
  auto reply = silent.ReadLine(until(240s));
  auto waited = sinceConnected();
  EXPECT_EQ(reply, "421 Idle Time Out\r\n");
  EXPECT_GT(waited, 120s);
  EXPECT_LT(waited, 240s);  // the idle limit, not the longer one of a session in DATA
  EXPECT_TRUE(silent.WaitForClose());
  EXPECT_FALSE(silent.WasReset());

  reply = inData.ReadLine(until(480s));
  waited = sinceConnected();
  EXPECT_EQ(reply, "421 Idle Time Out\r\n");
  EXPECT_GT(waited, 240s);
  EXPECT_TRUE(inData.WaitForClose());
  EXPECT_FALSE(inData.WasReset());
}

}  // namespace
}  // namespace ostrane
