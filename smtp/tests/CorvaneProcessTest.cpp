// The SMTP server as a real process: start-up checks that end it, listening port,
// program and service modes, the single-instance guard, sessions on their own
// threads, console notifications, trace lines and the shutdown that tells every
// session, also on SIGTERM and SIGINT.
// Every case runs in its own network namespace (see ostrane_add_netns_test).

#include "platform/ipc/Process.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/UserRunDir.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerMessages.h"
#include "serverhost/ServerVersion.h"
#include "serverhost/tests/support/DebugLineCollector.h"
#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "serverhost/tests/support/WindowMessages.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>
#include <regex>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::IsListening;
using ostrane::testing::LineClient;
using ostrane::testing::ServerProcess;
using ostrane::testing::WaitUntil;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Service name used by every StartService, QueryServiceStatus and ControlService call, so the
// service cases and the second-instance cases all drive the same registered service.
constexpr char kService[] = "CORVANE";
// Window title that FindWindow looks up; the second-instance cases read its owner pid to learn
// which process holds the single-instance place.
constexpr char kWindow[] = "Corvane Server";
// Seeded as the SMTP port in SetUp; being different from 25 lets ListensOn25WithoutSmtpRow tell
// the configured port from the one used when the row is missing.
constexpr unsigned kPort = 2525;

// Each test gets its own isolated run environment and its own seeded database; servers are started
// per test through Start, never shared between tests.
class CorvaneTest : public ::testing::Test {
 protected:
  // Seeding happens before any server starts, so a test that deletes or rewrites rows runs its
  // script after this and before Start.
  void SetUp() override {
    ostrane::testing::FirstInstallation values;
    values.smtpPort = kPort;
    db_.SeedFirstInstallation(values);
  }

  static std::filesystem::path Corvane() { return ostrane::testing::BinDir() / "corvane"; }

  // Each call numbers its own stderr file (stderr-1.txt, stderr-2.txt, ...), so a second instance
  // started in the same test does not overwrite the first one's output.
  std::unique_ptr<ServerProcess> Start(const std::vector<std::string>& args = {},
                                       const std::filesystem::path& executable = Corvane()) {
    auto stderrFile = env_.root() / ("stderr-" + std::to_string(++started_) + ".txt");
    return std::make_unique<ServerProcess>(executable, args, stderrFile);
  }

  // Started as a program and listening on `port`.
  std::unique_ptr<ServerProcess> StartListening(const std::vector<std::string>& args = {}, unsigned port = kPort) {
    auto server = Start(args);
    // The wait also ends once the process has exited, so a server that died at start does not hold
    // the test for the whole bound; a caller that needs it alive checks Running() itself.
    EXPECT_TRUE(WaitUntil([&] { return IsListening(port) || !server->Running(); })) << server->Stderr();
    return server;
  }

  static bool WindowExists() { return FindWindow(kWindow).has_value(); }

  // WM_CLOSE is posted, not sent, so the effect comes later; the caller waits for it. The ASSERTs
  // here only return from this helper, not from the test.
  static void CloseWindow() {
    auto window = FindWindow(kWindow);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PostMessage(*window, WM_CLOSE, 0, 0));
  }

  ostrane::testing::IsolatedRunEnvironment env_;
  ostrane::testing::TestDatabase db_;
  // Counter behind the numbered stderr file names.
  int started_ = 0;
};

// The placeholder gives the matchers a readable value to report when no greeting arrived.
std::string Banner(LineClient& client) { return client.ReadLine().value_or("<no banner>"); }

// The error_code overload turns a missing directory into a count of zero instead of an exception;
// extension() includes the dot, so callers pass ".box" or ".xob".
int FilesEndingIn(const std::filesystem::path& dir, const std::string& extension) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) count += entry.path().extension() == extension;
  return count;
}

// Spool files of messages still being received; SignalDuringDataShutsDownInOrder waits for one to
// know the body has started arriving.
int SpoolFiles(const std::filesystem::path& dir) { return FilesEndingIn(dir, ".xob"); }

// ---- listening and the session frame ------------------------------------------------

TEST_F(CorvaneTest, ListensOnThePortOfTheSmtpRowAndGreets) {
  auto server = StartListening();
  // With the SMTP row present, the default port stays closed.
  EXPECT_FALSE(IsListening(25));

  LineClient client("127.0.0.1", kPort);
  ASSERT_TRUE(client.Connected());
  EXPECT_THAT(Banner(client),
              MatchesRegex("220 [^ ]+ \\(Corvane Version 1\\.0\\.0\\.0, [A-Z][a-z][a-z], [0-9][0-9] [A-Z][a-z][a-z] "
                           "[0-9]{4} [0-9:]{8} [-+][0-9]{4} [A-Z?][SD]T\\) ESMTP Mail Server Ready\\.\r\n"));
  ASSERT_TRUE(client.Send("VRFY client\r\n"));
  EXPECT_EQ(client.ReadLine(), "502 Command not implimented\r\n");
  ASSERT_TRUE(client.Send("Quit\r\n"));
  EXPECT_EQ(client.ReadLine(), "221 Closing connection. Goodbye.\r\n");
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_EQ(server->Stderr(), "");
}

TEST_F(CorvaneTest, ListensOn25WithoutSmtpRow) {
  // The row is replaced by one named in lower case; since the name lookup is exact, the server
  // finds no SMTP row and falls back to 25.
  db_.RunScript("DELETE FROM [Ports] WHERE [Name] = 'SMTP';\n"
                "INSERT INTO [Ports] ([Name], [Num]) VALUES ('smtp', 2526);\n");
  auto server = StartListening({}, 25);
  EXPECT_TRUE(IsListening(25));
  EXPECT_FALSE(IsListening(2526));  // the name is compared exactly
}

TEST_F(CorvaneTest, VersionIsReadFromTheCorvaneFileBesideTheProgram) {
  EXPECT_EQ(ReadFileVersion(Corvane()), "1.0.0.0");

  // A renamed copy in a directory without "corvane" reports no version.
  ostrane::testing::ScopedTempDir dir;
  // The copy has another name and sits in a directory without the corvane version file, so the
  // banner falls back to the question-mark version.
  std::filesystem::copy_file(Corvane(), dir.path() / "smtp-copy");
  auto server = Start({}, dir.path() / "smtp-copy");
  ASSERT_TRUE(WaitUntil([&] { return IsListening(kPort); })) << server->Stderr();
  LineClient client("127.0.0.1", kPort);
  EXPECT_THAT(Banner(client), HasSubstr("(Corvane Version ??.??.??, "));
}

// ---- start-up checks -----------------------------------------------------------------

// A server that cannot work must not look as if it ran: it says why and ends
// with a non-zero status, leaving neither its window nor its lock behind.
struct FailedStartCase {
  // Used as the suffix of the generated test name.
  const char* name;
  // SQL run against the seeded database before the start.
  const char* script;
  // Expected text after the "Corvane: " prefix on stderr.
  const char* message;
};

class CorvaneFailedStartTest : public CorvaneTest, public ::testing::WithParamInterface<FailedStartCase> {
 protected:
  // The process must end within 5 s with a normal, non-zero exit, print the message, and leave
  // neither its window nor a lock file behind.
  void ExpectFailedStart(const std::string& message) {
    auto server = Start();
    auto status = server->WaitForExit(5s);
    ASSERT_TRUE(status) << "still running; " << server->Stderr();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
    EXPECT_THAT(server->Stderr(), HasSubstr(message));
    EXPECT_FALSE(WindowExists());
    // A lock left here would make the next start report another instance.
    EXPECT_TRUE(std::filesystem::is_empty(ipc::UserRunDir() / "locks"));
  }
};

TEST_P(CorvaneFailedStartTest, ShowsWhyAndEndsWithAnError) {
  db_.RunScript(GetParam().script);
  // The whole line, prefix and newline included, must appear in stderr.
  ExpectFailedStart(std::string("Corvane: ") + GetParam().message + "\n");
}

// Each case empties one whole table; the parameter name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Rows, CorvaneFailedStartTest,
    ::testing::Values(
        FailedStartCase{"NoPorts", "DELETE FROM [Ports];\n",
                        "Port Settings not properly set! Please set them in the Vyn admin tool."},
        FailedStartCase{"NoDomain", "DELETE FROM [Domain];\n",
                        "No domains specified. Please add your domain in the Vyn admin tool"},
        FailedStartCase{"NoAdmin", "DELETE FROM [Admin];\n",
                        "Admin options not specified. Please add your admin in the Vyn admin tool."},
        FailedStartCase{"NoSystem", "DELETE FROM [System];\n",
                        "System properties not properly set! Please set them in the Vyn admin tool."}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CorvaneFailedStartTest, PortTakenEndsWithAnError) {
  // The blocker listens on kPort on all addresses (the zero-filled address), so the server's bind
  // to the same port fails.
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(blocker, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(blocker, 5), 0);
  ExpectFailedStart("Corvane: Failed to create socket for SMTP Listen Port. Error: 10048\n");
  ::close(blocker);

  // After the blocker closes, a fresh start succeeds: the failed attempt left no lock or window
  // that would stop it.
  auto server = StartListening();
  EXPECT_TRUE(server->Running()) << server->Stderr();
}

TEST_F(CorvaneFailedStartTest, NoDataSourceEndsWithAnError) {
  // With the file gone, Database Init fails; only the message's fixed prefix is checked, since the
  // rest depends on the data source.
  std::filesystem::remove(db_.DatabaseFile());  // the data source refuses to create it
  ExpectFailedStart("Error in Database Init: ");
}

// ---- program and service mode, single instance ------------------------------------

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
};

class CorvaneProgramModeTest : public CorvaneTest, public ::testing::WithParamInterface<CommandLineCase> {};

// Only a command line of exactly one argument "-s" selects service mode; everything else runs as a
// program with its window while the service stays stopped.
TEST_P(CorvaneProgramModeTest, RunsAsProgramUnlessTheCommandLineIsExactlyDashS) {
  auto server = StartListening(GetParam().args);
  EXPECT_TRUE(server->Running());
  EXPECT_TRUE(WindowExists());
  EXPECT_EQ(QueryServiceStatus(kService).currentState, SERVICE_STOPPED);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, CorvaneProgramModeTest,
                         ::testing::Values(CommandLineCase{"Empty", {}}, CommandLineCase{"UpperCase", {"-S"}},
                                           CommandLineCase{"LeadingBlank", {" -s"}},
                                           CommandLineCase{"TrailingBlank", {"-s "}},
                                           CommandLineCase{"DashSDebugmode", {"-s", "debugmode"}},
                                           CommandLineCase{"Debugmode", {"debugmode"}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CorvaneTest, DashSRunsAsService) {
  ASSERT_TRUE(StartService(kService, Corvane()));
  ASSERT_TRUE(WaitUntil([] { return IsListening(kPort); }));
  ServiceStatus status = QueryServiceStatus(kService);
  EXPECT_EQ(status.currentState, SERVICE_RUNNING);
  EXPECT_EQ(status.controlsAccepted, 5u);
  EXPECT_EQ(status.serviceType, 0x110u);
  EXPECT_TRUE(WindowExists());

  // Controls other than STOP and SHUTDOWN change nothing.
  EXPECT_TRUE(ControlService(kService, SERVICE_CONTROL_PAUSE));
  EXPECT_TRUE(ControlService(kService, SERVICE_CONTROL_INTERROGATE));
  std::this_thread::sleep_for(200ms);
  status = QueryServiceStatus(kService);
  EXPECT_EQ(status.currentState, SERVICE_RUNNING);
  EXPECT_EQ(status.waitHint, 0u);
  EXPECT_TRUE(IsListening(kPort));

  // The pid is read while running so its exit can be awaited after STOP.
  pid_t pid = status.pid;
  ASSERT_TRUE(ControlService(kService, SERVICE_CONTROL_STOP));
  EXPECT_TRUE(ipc::WaitForProcessExit(pid, 5s));
}

struct SecondInstanceCase {
  const char* name;
  bool firstAsService;
  std::vector<std::string> secondArgs;
};

class CorvaneSecondInstanceTest : public CorvaneTest, public ::testing::WithParamInterface<SecondInstanceCase> {};

TEST_P(CorvaneSecondInstanceTest, NamesTheRunningOneAndEndsWithAnError) {
  std::unique_ptr<ServerProcess> first;
  if (GetParam().firstAsService) {
    ASSERT_TRUE(StartService(kService, Corvane()));
  } else {
    // In program mode the first instance is a ServerProcess; in service mode the service manager
    // starts it, so first stays empty.
    first = Start();
  }
  ASSERT_TRUE(WaitUntil([] { return IsListening(kPort); }));
  // The window's owner is the process the second instance must name, whichever mode started it.
  pid_t firstPid = FindWindow(kWindow)->ownerPid;

  auto second = Start(GetParam().secondArgs);
  auto status = second->WaitForExit(3s);
  ASSERT_TRUE(status) << "the second instance still runs";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
  EXPECT_EQ(second->Stderr(),
            "Corvane: Another instance is already running (pid " + std::to_string(firstPid) + ").\n");
  // The refused start must not disturb the first instance: it keeps running, keeps its window and
  // still greets.
  EXPECT_TRUE(ipc::IsProcessAlive(firstPid));
  EXPECT_EQ(FindWindow(kWindow)->ownerPid, firstPid);
  LineClient client("127.0.0.1", kPort);
  EXPECT_THAT(Banner(client), HasSubstr("220 "));

  if (GetParam().firstAsService) {
    EXPECT_EQ(QueryServiceStatus(kService).pid, firstPid);
    // The service has no ServerProcess owning it, so it is stopped here.
    ControlService(kService, SERVICE_CONTROL_STOP);
    EXPECT_TRUE(ipc::WaitForProcessExit(firstPid, 5s));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CorvaneSecondInstanceTest,
    ::testing::Values(SecondInstanceCase{"ProgramThenProgram", false, {}},
                      SecondInstanceCase{"ProgramThenService", false, {"-s"}},
                      SecondInstanceCase{"ServiceThenProgram", true, {}},
                      SecondInstanceCase{"ServiceThenService", true, {"-s"}},
                      SecondInstanceCase{"ServiceThenDebugProgram", true, {"debugmode"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- shutdown --------------------------------------------------------------------------

struct StopCase {
  // Suffix of the test name.
  const char* name;
  // Control sent to the running service.
  std::uint32_t control;
  // Wait hint the status must carry for as long as it reports STOP_PENDING.
  std::uint32_t waitHint;
};

class CorvaneStopTest : public CorvaneTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CorvaneStopTest, EverySessionHearsTheForcedTimeoutBeforeTheProcessEnds) {
  ASSERT_TRUE(StartService(kService, Corvane()));
  ASSERT_TRUE(WaitUntil([] { return IsListening(kPort); }));
  pid_t pid = QueryServiceStatus(kService).pid;

  // Three open sessions, each greeted, so every one must receive the 421 at shutdown.
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<LineClient>("127.0.0.1", kPort));
    ASSERT_THAT(Banner(*clients.back()), HasSubstr("220 "));
  }

  ASSERT_TRUE(ControlService(kService, GetParam().control));
  // The service reports STOP_PENDING with the control's hint until the process has gone.
  bool sawPending = false;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls without sleeping: RUNNING is accepted only before the first STOP_PENDING, STOPPED ends
  // the loop, any other state fails the check.
  for (;;) {
    ServiceStatus status = QueryServiceStatus(kService);
    if (status.currentState == SERVICE_STOPPED) break;
    if (status.currentState == SERVICE_STOP_PENDING) {
      sawPending = true;
      EXPECT_EQ(status.waitHint, GetParam().waitHint);
    } else {
      EXPECT_TRUE(status.currentState == SERVICE_RUNNING && !sawPending) << status.currentState;
    }
    // ASSERT ends the test if the stop hangs past 10 s instead of spinning forever.
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  }
  EXPECT_TRUE(sawPending);
  // STOPPED is reported; the process itself must also be gone.
  EXPECT_TRUE(ipc::WaitForProcessExit(pid, 5s));

  // Each client reads the 421 and then an orderly close.
  for (auto& client : clients) {
    EXPECT_EQ(client->ReadLine(), "421 System forces timeout.\r\n");
    EXPECT_TRUE(client->WaitForClose());
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, CorvaneStopTest,
                         ::testing::Values(StopCase{"Stop", SERVICE_CONTROL_STOP, 10000},
                                           StopCase{"Shutdown", SERVICE_CONTROL_SHUTDOWN, 20000}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// kill, Ctrl-C, a closed terminal and a service manager's stop of a program:
// the same orderly shutdown as closing its window. A message being received is
// not cut off in the middle: the client, still sending its body, hears the
// 421 (no reset destroys it), the spool file is removed, nothing is delivered,
// and the window and lock are gone with the process.
class CorvaneSignalTest : public CorvaneTest, public ::testing::WithParamInterface<int> {};

TEST_P(CorvaneSignalTest, SignalDuringDataShutsDownInOrder) {
  auto server = StartListening();
  LineClient client("127.0.0.1", kPort);
  ASSERT_THAT(Banner(client), HasSubstr("220 "));
  for (const char* line : {"HELO client\r\n", "MAIL FROM: <someone@remote.test>\r\n",
                           "RCPT TO: <postmaster@example.test>\r\n", "DATA\r\n"}) {
    ASSERT_TRUE(client.Send(line));
    ASSERT_TRUE(client.ReadLine()) << line;
  }
  // Each line is 72 bytes with CRLF; 50 of them (3600 bytes) are sent before waiting for the spool
  // file.
  const std::string bodyLine(70, 'b');
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(client.Send(bodyLine + "\r\n"));
  const auto mail = db_.MailDir("example.test");
  ASSERT_TRUE(WaitUntil([&] { return SpoolFiles(mail) == 1; }));

  // The signal arrives while the message body is still being received.
  ASSERT_TRUE(server->Signal(GetParam()));
  // The rest of the body arrives after the server has answered and stopped reading commands.
  std::this_thread::sleep_for(300ms);
  // 200 more lines and the terminating dot arrive after the server has already answered.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(client.Send(bodyLine + "\r\n"));
  ASSERT_TRUE(client.Send(".\r\n"));
  EXPECT_EQ(client.ReadLine(), "421 System forces timeout.\r\n");
  EXPECT_TRUE(client.WaitForClose());
  // A reset would discard the 421 before the client read it, so the close must be orderly.
  EXPECT_FALSE(client.WasReset());
  auto status = server->WaitForExit(5s);
  ASSERT_TRUE(status);
  // Exit status 0: the signal leads to the normal shutdown, not an abnormal end.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // The half-received message's spool file is removed and no mailbox file appears.
  EXPECT_EQ(SpoolFiles(mail), 0);
  EXPECT_EQ(FilesEndingIn(mail, ".box"), 0);  // nothing was delivered
  // Window and lock registrations are removed with the process.
  EXPECT_TRUE(std::filesystem::is_empty(env_.RunDir() / "windows"));
  EXPECT_TRUE(std::filesystem::is_empty(ipc::UserRunDir() / "locks"));
}

// SIGHUP stands for the closed terminal; sigabbrev_np gives the names TERM, INT and HUP for the
// test names.
INSTANTIATE_TEST_SUITE_P(Signals, CorvaneSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& testInfo) { return std::string(sigabbrev_np(testInfo.param)); });

TEST_F(CorvaneTest, ClosingTheProgramWindowAlsoClosesSessions) {
  auto server = StartListening();
  LineClient client("127.0.0.1", kPort);
  ASSERT_THAT(Banner(client), HasSubstr("220 "));
  // Closing the window triggers the same shutdown as a service stop: the open session receives the
  // 421.
  CloseWindow();
  EXPECT_EQ(client.ReadLine(), "421 System forces timeout.\r\n");
  EXPECT_TRUE(server->WaitForExit(5s));
}

// ---- console notifications and trace lines ------------------------------------------

// The next message to the console that `match` accepts; others are skipped
// (such as those of the probe that saw the server listening).
template <class Match>
std::optional<Msg> NextConsoleMessage(WindowEndpoint& console, Match match) {
  // Blocks for each message; an empty optional from a failed receive ends the loop and is returned
  // as is.
  for (;;) {
    auto m = ostrane::testing::ReceiveWindowMessage(console);
    if (!m || match(*m)) return m;
  }
}

TEST_F(CorvaneTest, ConsoleHearsOfEverySessionWithItsThreadHandleAndPeer) {
  // The console endpoint is created before the server starts so no session notification is missed.
  WindowEndpoint console("Vyn Server");
  ostrane::testing::DebugLineCollector debug;
  auto server = StartListening();

  // Two sessions at once, each on a thread of its own, from two loopback addresses.
  LineClient first("127.0.0.1", kPort, "127.0.0.3");
  // The second client binds another loopback source address, so the two OPENED notifications can
  // be told apart by lParam.
  LineClient second("127.0.0.1", kPort, "127.0.0.2");
  ASSERT_THAT(Banner(first), HasSubstr("220 "));
  ASSERT_THAT(Banner(second), HasSubstr("220 "));

  // lParam carries the peer's address as the 32-bit value inet_addr returns for the same text.
  auto openedFrom = [&](const char* address) {
    return NextConsoleMessage(console, [&](const Msg& m) {
      return m.message == WM_SMTP_SESSION_OPENED && m.lParam == static_cast<LPARAM>(inet_addr(address));
    });
  };
  auto opened1 = openedFrom("127.0.0.3");
  auto opened2 = openedFrom("127.0.0.2");
  ASSERT_TRUE(opened1 && opened2);
  // Distinct handles show two threads; a handle is at least 2.
  EXPECT_NE(opened1->wParam, opened2->wParam);
  EXPECT_GE(opened1->wParam, 2u);

  for (const auto& opened : {*opened1, *opened2}) {
    char line[64];
    // %3u pads the handle to three columns, e.g. handle 7 gives "Corvane(  7): Thread Starting
    // Up".
    std::snprintf(line, sizeof line, "Corvane(%3u): Thread Starting Up\n", static_cast<unsigned>(opened.wParam));
    EXPECT_TRUE(debug.WaitForText(line)) << line;
  }

  ASSERT_TRUE(second.Send("QUIT\r\n"));
  EXPECT_TRUE(second.WaitForClose());
  // The closing notification is found by the second session's handle; it carries lParam 0 instead
  // of an address.
  auto closed = NextConsoleMessage(console, [&](const Msg& m) { return m.wParam == opened2->wParam; });
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->message, WM_SMTP_SESSION_CLOSED);
  // In program mode without debugmode, no frame line with the "Corvane: " prefix appears within
  // 200 ms.
  EXPECT_EQ(closed->lParam, 0);

  // Frame lines only in debug mode.
  EXPECT_FALSE(debug.WaitFor([](const DebugLine& l) { return l.text.rfind("Corvane: ", 0) == 0; }, 200ms));
}

TEST_F(CorvaneTest, DebugModeWritesFrameLines) {
  ostrane::testing::DebugLineCollector debug;
  // The "debugmode" argument keeps program mode but turns on the frame lines that follow.
  auto server = StartListening({"debugmode"});
  EXPECT_TRUE(debug.WaitForText("Corvane: Creating Msg Window"));
  LineClient client("127.0.0.1", kPort);
  ASSERT_THAT(Banner(client), HasSubstr("220 "));
  // Each connection is added to the list on accept and removed when it ends; the thread is then
  // collected and exits.
  EXPECT_TRUE(debug.WaitForText("Corvane: Adding IP to List."));
  ASSERT_TRUE(client.Send("QUIT\r\n"));
  EXPECT_TRUE(debug.WaitForText("Corvane: Removing IP from List"));
  EXPECT_TRUE(debug.WaitForText("Corvane: Killing Dead Thread"));
  EXPECT_TRUE(debug.WaitForText("ExitInstance of CSessionThread"));
}

}  // namespace
}  // namespace ostrane
