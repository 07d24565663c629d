// STOP and RESTART of the SMTP and POP3 servers by the real dunmere: the
// servers' ports really close and open again, with the servers run as programs
// and as services, and the service word in any case.

#include "platform/diag/Registry.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/UserRunDir.h"
#include "platform/ipc/WindowEndpoint.h"
#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "remoteadmin/server/tests/support/ManagedServerCleanup.h"
#include "testing/OtherUser.h"
#include "testing/TakenPort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrane::dunmere::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ostrane::testing::IsListening;
using ostrane::testing::WaitUntil;
using Lines = std::vector<std::string>;

struct ManagedCase {
  const char* name;
  const char* word;         // as the administrator types it
  const char* display;      // "Corvane"
  const char* executable;   // beside dunmere
  const char* serviceName;
  const char* windowTitle;
  unsigned port;
  const char* restartFailed;
  bool asService;           // registry value `Service` = 1
};

// Test names show the case's name only.
void PrintTo(const ManagedCase& c, std::ostream* os) { *os << c.name; }

Lines StopLines(const ManagedCase& c) {
  return {std::string("+ Attempting to shutdown ") + c.display + " service....",
          std::string("+ ") + c.display + " service has been shutdown...."};
}

Lines RestartLines(const ManagedCase& c, bool started) {
  Lines lines = StopLines(c);
  lines.push_back(std::string("+ Preparing to restart ") + c.display + "....");
  lines.push_back(started ? std::string("+ ") + c.display + " restarted successfully." : c.restartFailed);
  return lines;
}

class ServerControlTest : public DunmereTest, public ::testing::WithParamInterface<ManagedCase> {
 protected:
  void TearDown() override { EndManagedServers(); }

  std::filesystem::path Executable() const { return ostrane::testing::BinDir() / GetParam().executable; }
  bool Exists() const { return std::filesystem::exists(Executable()); }

  // The server as the test starts it: a service or a program.
  void StartServer() {
    if (GetParam().asService) {
      ASSERT_TRUE(StartService(GetParam().serviceName, Executable()));
    } else {
      ASSERT_NE(StartProgram(Executable()), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return IsListening(GetParam().port); })) << dunmere_->Stderr();
  }

  pid_t ServerPid() const {
    auto window = FindWindow(GetParam().windowTitle);
    return window ? window->ownerPid : 0;
  }

  void ExpectRunningAsConfigured() const {
    ServiceStatus status = QueryServiceStatus(GetParam().serviceName);
    if (GetParam().asService) {
      EXPECT_EQ(status.currentState, SERVICE_RUNNING);
      EXPECT_EQ(status.pid, ServerPid());
    } else {
      EXPECT_EQ(status.currentState, SERVICE_STOPPED);
    }
  }

  void StartAdministering() {
    ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", GetParam().asService ? 1 : 0));
    StartDunmere();
    client_.emplace();
    client_->Greeting();
    client_->Login();
  }

  std::optional<AdminClient> client_;
};

TEST_P(ServerControlTest, StopClosesThePortAndRestartOpensItAgain) {
  if (!Exists()) GTEST_SKIP() << Executable() << " is not built";
  const ManagedCase& c = GetParam();
  StartAdministering();
  StartServer();
  pid_t first = ServerPid();
  ASSERT_NE(first, 0);

  EXPECT_EQ(client_->Command(std::string("STOP ") + c.word, 2), StopLines(c));
  EXPECT_TRUE(WaitUntil([&] { return !IsListening(c.port); }));
  EXPECT_TRUE(WaitUntil([&] { return ServerPid() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return QueryServiceStatus(c.serviceName).currentState == SERVICE_STOPPED; }));

  // RESTART of a stopped server starts it.
  EXPECT_EQ(client_->Command(std::string("RESTART ") + c.word, 4), RestartLines(c, true));
  EXPECT_TRUE(WaitUntil([&] { return IsListening(c.port); }));
  pid_t second = ServerPid();
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
  ExpectRunningAsConfigured();

  // RESTART of a running server replaces it.
  EXPECT_EQ(client_->Command(std::string("RESTART ") + c.word, 4), RestartLines(c, true));
  EXPECT_TRUE(WaitUntil([&] { return IsListening(c.port); }));
  pid_t third = ServerPid();
  EXPECT_NE(third, 0);
  EXPECT_NE(third, second);
  ExpectRunningAsConfigured();
  EXPECT_THAT(client_->Command("NOOP", 1), ElementsAre("+ OK"));
}

// With the service flag set, a server that runs as a program is stopped
// through its window and comes back as a service (and the other way round).
TEST_P(ServerControlTest, RestartStartsTheServerTheWayTheRegistrySays) {
  if (!Exists()) GTEST_SKIP() << Executable() << " is not built";
  const ManagedCase& c = GetParam();
  StartAdministering();
  if (c.asService) {
    ASSERT_NE(StartProgram(Executable()), 0);
  } else {
    ASSERT_TRUE(StartService(c.serviceName, Executable()));
  }
  ASSERT_TRUE(WaitUntil([&] { return IsListening(c.port); }));
  pid_t first = ServerPid();

  EXPECT_EQ(client_->Command(std::string("RESTART ") + c.word, 4), RestartLines(c, true));
  EXPECT_TRUE(WaitUntil([&] { return IsListening(c.port); }));
  EXPECT_NE(ServerPid(), first);
  ExpectRunningAsConfigured();
}

TEST_P(ServerControlTest, InfoTellsWhetherTheServerRuns) {
  if (!Exists()) GTEST_SKIP() << Executable() << " is not built";
  const ManagedCase& c = GetParam();
  StartAdministering();
  std::string running = std::string(c.display) == "Corvane" ? "1 0" : "0 1";
  EXPECT_THAT(client_->Command("INFO", 1), ElementsAre("+ 127.0.0.1 postmaster 0 0"));
  StartServer();
  EXPECT_THAT(client_->Command("INFO", 1), ElementsAre("+ 127.0.0.1 postmaster " + running));
}

// A dunmere with no server programs beside it: STOP still reports its lines,
// RESTART the failure, whether it would start a program or a service.
TEST_P(ServerControlTest, RestartOfAMissingProgramSaysItFailed) {
  const ManagedCase& c = GetParam();
  ostrane::testing::ScopedTempDir alone;
  std::filesystem::copy_file(Dunmere(), alone.path() / "dunmere");
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", c.asService ? 1 : 0));
  dunmere_ = std::make_unique<ostrane::testing::ServerProcess>(alone.path() / "dunmere", std::vector<std::string>{},
                                                               env_.root() / "dunmere-alone.txt");
  ASSERT_TRUE(WaitUntil([] { return IsListening(kAdminPort); }));
  AdminClient client;
  client.Greeting();
  client.Login();
  EXPECT_EQ(client.Command(std::string("STOP ") + c.word, 2), StopLines(c));
  EXPECT_EQ(client.Command(std::string("RESTART ") + c.word, 4), RestartLines(c, false));
  EXPECT_THAT(client.Command("NOOP", 1), ElementsAre("+ OK"));
  EXPECT_EQ(QueryServiceStatus(c.serviceName).currentState, SERVICE_STOPPED);
}

// A RESTART whose new server cannot take its port ends at once: the reply
// says the restart failed instead of claiming it, and nothing runs.
TEST_P(ServerControlTest, RestartWhoseServerEndsAtOnceSaysItFailed) {
  if (!Exists()) GTEST_SKIP() << Executable() << " is not built";
  const ManagedCase& c = GetParam();
  StartAdministering();
  ostrane::testing::TakenPort taken(static_cast<std::uint16_t>(c.port));
  EXPECT_EQ(client_->Command(std::string("RESTART ") + c.word, 4, 60s), RestartLines(c, false));
  EXPECT_FALSE(FindWindow(c.windowTitle).has_value());
  EXPECT_EQ(QueryServiceStatus(c.serviceName).currentState, SERVICE_STOPPED);
  EXPECT_THAT(client_->Command("NOOP", 1), ElementsAre("+ OK"));
}

// STOP of a corvane program while a client is in the middle of its message:
// the server ends the orderly way, the client reads the 421 (it keeps its
// message) without a reset, and STOP returns once the server has gone, well
// within the wait after which it would be killed.
using StopInOrderTest = DunmereTest;

TEST_F(StopInOrderTest, StopOfCorvaneSendsTheForcedReplyToASessionInData) {
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 0));
  StartDunmere();
  ASSERT_NE(StartProgram(ostrane::testing::BinDir() / "corvane"), 0);
  ASSERT_TRUE(WaitUntil([] { return IsListening(25); }));
  const pid_t corvane = FindWindow("Corvane Server")->ownerPid;

  ostrane::testing::LineClient sender("127.0.0.1", 25);
  ASSERT_THAT(sender.ReadLine().value_or(""), ::testing::StartsWith("220 "));
  for (const char* line : {"HELO client\r\n", "MAIL FROM:<someone@remote.test>\r\n",
                           "RCPT TO:<postmaster@example.test>\r\n", "DATA\r\n"}) {
    ASSERT_TRUE(sender.Send(line));
    ASSERT_TRUE(sender.ReadLine()) << line;
  }
  ASSERT_TRUE(sender.Send("Subject: interrupted\r\n\r\nthe body goes on\r\n"));

  AdminClient admin;
  admin.Greeting();
  admin.Login();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(admin.Command("STOP corvane", 2, 15s), StopLines(ManagedCase{.name = "", .word = "", .display = "Corvane", .executable = "", .serviceName = "", .windowTitle = "", .port = 25, .restartFailed = "", .asService = false}));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 60s);  // a hang guard: the 421 below shows the orderly end
  EXPECT_FALSE(ipc::IsProcessAlive(corvane));
  EXPECT_FALSE(IsListening(25));

  EXPECT_EQ(sender.ReadLine(), "421 System forces timeout.\r\n");
  EXPECT_TRUE(sender.WaitForClose());
  EXPECT_FALSE(sender.WasReset());
  EndManagedServers();
}

// Another user's window under the SMTP server's title, newer than the real
// one and naming a root process: STOP stops the real server the orderly way,
// never signals the process the forged window names, and dunmere names the
// forged window in its trace.
using ForgedWindowStopTest = DunmereTest;

TEST_F(ForgedWindowStopTest, StopStopsTheRealServerAndNotTheProcessAForgedWindowNames) {
  ostrane::testing::ShareRunDirectory(env_);
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 0));
  StartDunmere();
  ASSERT_NE(StartProgram(ostrane::testing::BinDir() / "corvane"), 0);
  ASSERT_TRUE(WaitUntil([] { return IsListening(25); }));
  const pid_t corvane = FindWindow("Corvane Server")->ownerPid;
  const pid_t sleeper = StartProgram("/bin/sleep", {"600"});
  ASSERT_GT(sleeper, 0);
  ostrane::testing::ForgedWindow forged("Corvane Server", sleeper);
  ASSERT_EQ(FindWindow("Corvane Server")->ownerPid, sleeper);

  AdminClient admin;
  admin.Greeting();
  admin.Login();
  EXPECT_THAT(admin.Command("STOP CORVANE", 2, 20s),
              ElementsAre("+ Attempting to shutdown Corvane service....", "+ Corvane service has been shutdown...."));
  EXPECT_FALSE(ipc::IsProcessAlive(corvane));
  EXPECT_FALSE(IsListening(25));
  EXPECT_TRUE(ipc::IsProcessAlive(sleeper));
  EXPECT_TRUE(dunmere_->WaitForStderr(forged.Path().string())) << dunmere_->Stderr();
  const int pidfd = ipc::OpenPidfd(sleeper);
  ipc::SignalPidfd(pidfd, SIGKILL);
  ::close(pidfd);
}

// Nobody holds each server's lock, service lock, "running" status and control
// endpoint where every user may write (the run directory's locks/ and
// services/), and the SMTP server's also under root's own name, made before
// root's programs ran: root's dunmere, sellivo and corvane start all the same,
// STOP stops each and says so, RESTART starts corvane again, and nobody's
// endpoints receive nothing.
using AnotherUsersFilesTest = DunmereTest;

TEST_F(AnotherUsersFilesTest, NeitherKeepRootsServersFromStartingNorReceiveTheirStop) {
  ostrane::testing::ShareRunDirectory(env_);
  using ostrane::testing::SquattedRunFiles;
  std::vector<std::unique_ptr<SquattedRunFiles>> squats;
  for (const char* name : {"CORVANE", "SELLIVO", "DUNMERE"}) {
    squats.push_back(std::make_unique<SquattedRunFiles>(env_.RunDir(), std::string("Prevent2ndInst_") + name, name));
  }
  squats.push_back(std::make_unique<SquattedRunFiles>(ipc::UserRunDir(), "Prevent2ndInst_CORVANE", "CORVANE"));
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 1));
  StartDunmere();
  ASSERT_TRUE(StartService("CORVANE", ostrane::testing::BinDir() / "corvane"));
  ASSERT_NE(StartProgram(ostrane::testing::BinDir() / "sellivo"), 0);
  ASSERT_TRUE(WaitUntil([] { return IsListening(25) && IsListening(110); }));
  const pid_t corvane = QueryServiceStatus("CORVANE").pid;
  const pid_t sellivo = FindWindow("Sellivo Server")->ownerPid;

  AdminClient admin;
  admin.Greeting();
  admin.Login();
  EXPECT_THAT(admin.Command("STOP CORVANE", 2, 30s),
              ElementsAre("+ Attempting to shutdown Corvane service....", "+ Corvane service has been shutdown...."));
  EXPECT_THAT(admin.Command("STOP SELLIVO", 2, 30s),
              ElementsAre("+ Attempting to shutdown Sellivo service....", "+ Sellivo service has been shutdown...."));
  EXPECT_FALSE(ipc::IsProcessAlive(corvane));
  EXPECT_FALSE(ipc::IsProcessAlive(sellivo));
  EXPECT_FALSE(IsListening(25));
  EXPECT_FALSE(IsListening(110));
  EXPECT_THAT(admin.Command("RESTART CORVANE", 4, 60s),
              ElementsAre("+ Attempting to shutdown Corvane service....", "+ Corvane service has been shutdown....",
                          "+ Preparing to restart Corvane....", "+ Corvane restarted successfully."));
  EXPECT_TRUE(IsListening(25));
  EXPECT_EQ(QueryServiceStatus("CORVANE").currentState, SERVICE_RUNNING);
  for (const auto& squat : squats) EXPECT_EQ(squat->Received(), 0);
  EndManagedServers();
}

// Nobody plants links under the names an entry under root's name used to be
// moved aside to (for the pids to come), and races for root's name (making it
// whenever it is free; making a directory or a link there and removing it
// again) while root's servers start, five times over: corvane, sellivo and
// dunmere start every time.
TEST_F(AnotherUsersFilesTest, NobodyRacingForRootsNameNeverKeepsRootsServersFromStarting) {
  ostrane::testing::ShareRunDirectory(env_);
  std::vector<std::string> names;
  for (pid_t pid = ::getpid(); pid < ::getpid() + 4000; ++pid) {
    for (int n = 0; n < 8; ++n) names.push_back(std::to_string(pid) + "-" + std::to_string(n));
  }
  ostrane::testing::PlantLinks(env_.RunDir(), "user-0.moved-", names);
  ostrane::testing::NameRacers racers(ipc::UserRunDir());
  ASSERT_TRUE(WaitUntil([&] { return racers.Made() > 0; }));
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 0));
  const auto bin = ostrane::testing::BinDir();
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::error_code ec;
    std::filesystem::remove_all(ipc::UserRunDir(), ec);  // root's from the start before, or nobody's
    std::vector<std::unique_ptr<ostrane::testing::ServerProcess>> servers;
    for (const char* name : {"corvane", "sellivo", "dunmere"}) {
      servers.push_back(std::make_unique<ostrane::testing::ServerProcess>(
          bin / name, std::vector<std::string>{}, env_.root() / (std::string(name) + "-" + std::to_string(start))));
    }
    const auto allRunning = [&] {
      for (const auto& server : servers) {
        if (!server->Running()) return false;
      }
      return true;
    };
    EXPECT_TRUE(WaitUntil([&] { return (IsListening(25) && IsListening(110) && IsListening(kAdminPort)) || !allRunning(); },
                          30s));
    for (const auto& server : servers) EXPECT_TRUE(server->Running()) << server->Stderr();
    EXPECT_TRUE(ipc::UserRunDirTrusted());
    for (const auto& server : servers) server->Kill();
    EXPECT_TRUE(WaitUntil([] { return !IsListening(25) && !IsListening(110) && !IsListening(kAdminPort); }, 30s));
  }
  std::cout << "nobody made root's name at least " << racers.Made() << " times meanwhile\n";
}

// Nobody runs the suite's corvane too, beside root's: its own database, SMTP
// on 2525, the shared run directory. Root's dunmere neither reports, stops,
// nor waits for nobody's copy: INFO, STOP and RESTART act on root's corvane
// only, whether it runs or not.
using AnotherUsersCopyTest = DunmereTest;

TEST_F(AnotherUsersCopyTest, DunmereReportsStopsAndRestartsRootsCorvaneOnly) {
  ostrane::testing::ShareRunDirectory(env_);
  ostrane::testing::OtherUsersServer theirs(ostrane::testing::BinDir() / "corvane", db_.DatabaseFile(),
                                            db_.IniDir() / "odbcinst.ini", db_.OdbcIni(),
                                            "UPDATE [Ports] SET [Num] = 2525 WHERE [Name] = 'SMTP';");
  ASSERT_TRUE(WaitUntil([] { return IsListening(2525); }, 30s)) << theirs.Stderr();
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 0));
  StartDunmere();
  AdminClient admin;
  admin.Greeting();
  admin.Login();
  const Lines stopped{"+ Attempting to shutdown Corvane service....", "+ Corvane service has been shutdown...."};
  Lines restarted = stopped;
  restarted.push_back("+ Preparing to restart Corvane....");
  restarted.push_back("+ Corvane restarted successfully.");

  // Root's corvane does not run: nobody's is not taken for it.
  EXPECT_THAT(admin.Command("INFO", 1), ElementsAre("+ 127.0.0.1 postmaster 0 0"));
  EXPECT_EQ(admin.Command("STOP CORVANE", 2, 30s), stopped);
  EXPECT_EQ(admin.Command("RESTART CORVANE", 4, 60s), restarted);
  EXPECT_TRUE(IsListening(25));
  const pid_t first = FindWindow("Corvane Server")->ownerPid;
  EXPECT_NE(first, theirs.Pid());
  EXPECT_THAT(admin.Command("INFO", 1), ElementsAre("+ 127.0.0.1 postmaster 1 0"));

  // Root's runs: RESTART replaces it, STOP ends it, INFO follows.
  EXPECT_EQ(admin.Command("RESTART CORVANE", 4, 60s), restarted);
  EXPECT_TRUE(WaitUntil([] { return IsListening(25); }));
  EXPECT_FALSE(ipc::IsProcessAlive(first));
  EXPECT_EQ(admin.Command("STOP CORVANE", 2, 30s), stopped);
  EXPECT_FALSE(IsListening(25));
  EXPECT_THAT(admin.Command("INFO", 1), ElementsAre("+ 127.0.0.1 postmaster 0 0"));

  EXPECT_TRUE(ipc::IsProcessAlive(theirs.Pid()));
  EXPECT_TRUE(IsListening(2525));
  EndManagedServers();
}

const char kCorvaneFailed[] = "- Could not restart Mail Service.(Corvane)";
const char kSellivoFailed[] = "- Could not restart POP Service.(Sellivo)";

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerControlTest,
    ::testing::Values(
        ManagedCase{"CorvaneProgram", "corvane", "Corvane", "corvane", "CORVANE", "Corvane Server", 25, kCorvaneFailed,
                    false},
        ManagedCase{"CorvaneService", "CORVANE", "Corvane", "corvane", "CORVANE", "Corvane Server", 25, kCorvaneFailed,
                    true},
        ManagedCase{"CorvaneMixedCase", "CorVane", "Corvane", "corvane", "CORVANE", "Corvane Server", 25,
                    kCorvaneFailed, false},
        ManagedCase{"SellivoProgram", "sellivo", "Sellivo", "sellivo", "SELLIVO", "Sellivo Server", 110, kSellivoFailed,
                    false},
        ManagedCase{"SellivoService", "SELLIVO", "Sellivo", "sellivo", "SELLIVO", "Sellivo Server", 110,
                    kSellivoFailed, true},
        ManagedCase{"SellivoMixedCase", "SelLIVO", "Sellivo", "sellivo", "SELLIVO", "Sellivo Server", 110,
                    kSellivoFailed, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace ostrane::dunmere::testing
