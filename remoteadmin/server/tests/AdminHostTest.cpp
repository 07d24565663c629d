// The server program around the sessions: service and program mode, a single
// instance, a port already taken or no data source (the server ends with an
// error), and the shutdown that tells every connection.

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
#include <sys/wait.h>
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

TEST_F(AdminHostTest, ServiceStopTellsEveryConnection) {
  ASSERT_TRUE(StartService("DUNMERE", Dunmere()));
  ASSERT_TRUE(WaitUntil([] { return IsListening(kAdminPort); }));
  ServiceStatus status = QueryServiceStatus("DUNMERE");
  EXPECT_EQ(status.currentState, SERVICE_RUNNING);
  EXPECT_EQ(FindWindow("Dunmere Server")->ownerPid, status.pid);

  // A second instance, as a program, names the running one and ends at once.
  ostrane::testing::ServerProcess second(Dunmere(), {}, env_.root() / "second.txt");
  auto secondStatus = second.WaitForExit(3s);
  ASSERT_TRUE(secondStatus);
  EXPECT_TRUE(WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) != 0);
  EXPECT_EQ(second.Stderr(),
            "Dunmere: Another instance is already running (pid " + std::to_string(status.pid) + ").\n");

  AdminClient first;
  AdminClient other;
  first.Greeting();
  other.Greeting();
  first.Login();
  ASSERT_TRUE(ControlService("DUNMERE", SERVICE_CONTROL_STOP));
  EXPECT_TRUE(ipc::WaitForProcessExit(status.pid, 5s));
  EXPECT_EQ(first.ReadLine(), "+OK System forces timeout.");
  EXPECT_EQ(other.ReadLine(), "+OK System forces timeout.");
  EXPECT_TRUE(first.WaitForClose());
  EXPECT_TRUE(other.WaitForClose());
  EXPECT_FALSE(IsListening(kAdminPort));
}

// A server that cannot work says why and ends with a non-zero status.
void ExpectFailedStart(ostrane::testing::ServerProcess& server, const std::string& message) {
  auto status = server.WaitForExit(5s);
  ASSERT_TRUE(status) << "still running; " << server.Stderr();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
  EXPECT_THAT(server.Stderr(), HasSubstr(message));
  EXPECT_FALSE(FindWindow("Dunmere Server").has_value());
}

TEST_F(AdminHostTest, TakenPortEndsTheServerWithAnError) {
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
  ExpectFailedStart(server, "Dunmere: Failed to create socket for Admin Listen Port. Error: 10048\n");
  ::close(blocker);
}

TEST_F(AdminHostTest, MissingDataSourceEndsTheServerWithAnError) {
  std::filesystem::remove(db_.DatabaseFile());  // the data source refuses to create it
  ostrane::testing::ServerProcess server(Dunmere(), {}, env_.root() / "no-database.txt");
  ExpectFailedStart(server, "Error in Database Init: ");
}

}  // namespace
}  // namespace ostrane::dunmere::testing
