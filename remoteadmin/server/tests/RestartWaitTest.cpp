// STOP and RESTART of a server that does not go away when told to stop:
// dunmere waits for it a bounded time, says that it still runs, does not
// start a second one beside it, and RESTART's last line says the restart
// failed. Real time: about ten seconds each.

#include "platform/ipc/Process.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"
#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "remoteadmin/server/tests/support/ManagedServerCleanup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace ostrane::dunmere::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

using RestartWaitTest = DunmereTest;

TEST_F(RestartWaitTest, AServerThatStaysIsNotJoinedByASecondOne) {
  ASSERT_TRUE(StartService("CORVANE", ostrane::testing::TestBinDir() / "dunmere_stubborn_server"));
  ASSERT_TRUE(ostrane::testing::WaitUntil([] { return FindWindow("Corvane Server").has_value(); }));
  pid_t stubborn = QueryServiceStatus("CORVANE").pid;
  StartDunmere();
  AdminClient client;
  client.Greeting();
  client.Login();

  auto started = std::chrono::steady_clock::now();
  EXPECT_THAT(client.Command("RESTART corvane", 3, 60s),
              ElementsAre("+ Attempting to shutdown Corvane service....", "- Corvane service is still running....",
                          "+ Preparing to restart Corvane...."));
  EXPECT_EQ(client.ReadLine(60s), "- Could not restart Mail Service.(Corvane)");
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 9500ms);

  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(ostrane::testing::IsListening(25));  // no corvane was started
  EXPECT_EQ(FindWindow("Corvane Server")->ownerPid, stubborn);
  EXPECT_THAT(client.Command("NOOP", 1), ElementsAre("+ OK"));
  EndManagedServers();
}

// The real corvane run as a service and held with SIGSTOP: the STOP control
// waits unread, and STOP says the server still runs instead of claiming it shut down.
TEST_F(RestartWaitTest, StopOfAServerThatDoesNotGoSaysItStillRuns) {
  ASSERT_TRUE(StartService("CORVANE", ostrane::testing::BinDir() / "corvane"));
  ASSERT_TRUE(ostrane::testing::WaitUntil([] { return ostrane::testing::IsListening(25); }));
  const pid_t corvane = QueryServiceStatus("CORVANE").pid;
  ASSERT_EQ(::kill(corvane, SIGSTOP), 0);
  StartDunmere();
  AdminClient client;
  client.Greeting();
  client.Login();

  EXPECT_THAT(client.Command("STOP corvane", 2, 60s),
              ElementsAre("+ Attempting to shutdown Corvane service....", "- Corvane service is still running...."));
  EXPECT_TRUE(ipc::IsProcessAlive(corvane));
  EXPECT_THAT(client.Command("NOOP", 1), ElementsAre("+ OK"));

  // Let go, it takes the STOP it was sent and ends the orderly way.
  ASSERT_EQ(::kill(corvane, SIGCONT), 0);
  EXPECT_TRUE(ipc::WaitForProcessExit(corvane, 30s));
  EndManagedServers();
}

}  // namespace
}  // namespace ostrane::dunmere::testing
