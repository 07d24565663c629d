// The server program around the sessions: service and program mode, a single
// instance, a port already taken, and the shutdown that ends every connection
// without a reply.

#include "platform/ipc/Process.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"
#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ostrane::dunmere::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ostrane::testing::IsListening;
using ostrane::testing::WaitUntil;

using AdminHostTest = DunmereTest;

TEST_F(AdminHostTest, ServiceStopEndsEveryConnectionWithoutAReply) {
  ASSERT_TRUE(StartService("DUNMERE", Dunmere()));
  ASSERT_TRUE(WaitUntil([] { return IsListening(kAdminPort); }));
  ServiceStatus status = QueryServiceStatus("DUNMERE");
  EXPECT_EQ(status.currentState, SERVICE_RUNNING);
  EXPECT_EQ(FindWindow("Dunmere Server")->ownerPid, status.pid);

  // A second instance, as a program, ends at once and silently.
  ostrane::testing::ServerProcess second(Dunmere(), {}, env_.root() / "second.txt");
  EXPECT_TRUE(second.WaitForExit(3s));
  EXPECT_EQ(second.Stderr(), "");

  AdminClient first;
  AdminClient other;
  first.Greeting();
  other.Greeting();
  first.Login();
  ASSERT_TRUE(ControlService("DUNMERE", SERVICE_CONTROL_STOP));
  EXPECT_TRUE(ipc::WaitForProcessExit(status.pid, 5s));
  EXPECT_EQ(first.ReadLine(), kNoLine);
  EXPECT_TRUE(first.WaitForClose());
  EXPECT_TRUE(other.WaitForClose());
  EXPECT_FALSE(IsListening(kAdminPort));
}

TEST_F(AdminHostTest, TakenPortLeavesTheServerRunningWithoutListener) {
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(blocker, 0);
  int on = 1;  // connections of earlier cases may linger in TIME_WAIT
  ASSERT_EQ(::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kAdminPort);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(blocker, 5), 0);

  ostrane::testing::ServerProcess server(Dunmere(), {}, env_.root() / "taken.txt");
  EXPECT_TRUE(WaitUntil([&] { return !server.Stderr().empty(); })) << "no message";
  EXPECT_THAT(server.Stderr(), AnyOf(HasSubstr("Dunmere: Failed to create socket for Admin Listen Port. Error: 10048"),
                                     HasSubstr("Dunmere: Unable to listen on the Admin Port. Error: 10048")));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(server.Running());
  EXPECT_TRUE(FindWindow("Dunmere Server").has_value());
  ::close(blocker);
}

}  // namespace
}  // namespace ostrane::dunmere::testing
