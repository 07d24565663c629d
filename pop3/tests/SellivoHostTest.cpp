// The sellivo program as a server host: its start-up check, its orderly end on
// SIGTERM, the console
// notifications and event rows of a session, and its trace lines, in which a
// password never appears.

#include "platform/ipc/Service.h"
#include "platform/ipc/UserRunDir.h"
#include "platform/ipc/WindowEndpoint.h"
#include "mailstore/MailboxRecovery.h"
#include "mailstore/MailboxSnapshot.h"
#include "pop3/tests/support/GeneratedMessage.h"
#include "pop3/tests/support/SellivoFixture.h"
#include "records/LogProps.h"
#include "testing/DatabaseLockHolder.h"
#include "serverhost/ServerMessages.h"
#include "serverhost/tests/support/DebugLineCollector.h"
#include "serverhost/tests/support/WindowMessages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::GeneratedMessage;
using ostrane::testing::SubjectOf;
using ostrane::testing::IsListening;
using ostrane::testing::kPopPort;
using ostrane::testing::PopClient;
using ostrane::testing::ReceiveWindowMessage;
using ostrane::testing::WaitUntil;

class SellivoHostTest : public ostrane::testing::SellivoTest {};

TEST_F(SellivoHostTest, WithoutDomainsItShowsWhyAndEndsWithAnError) {
  db_.RunScript("DELETE FROM [Domain];\n");
  auto server = StartProcess();
  auto status = server->WaitForExit(5s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
  EXPECT_EQ(server->Stderr(), "Sellivo: Domain properties not properly set! Please set them in the Vyn admin tool.\n");
  EXPECT_FALSE(FindWindow("Sellivo Server"));
}

// SIGTERM while QUIT rewrites a large mailbox: the rewrite is finished, not cut,
// before the process ends; a session that was idle hears the forced reply; the
// window and the lock are gone with the process.
TEST_F(SellivoHostTest, SigtermLetsTheRewriteFinish) {
  const std::string padding = "X-Padding: " + std::string(4000, 'p') + "\r\n";
  constexpr int kMessages = 2500;  // some 10 MiB to copy
  for (int n = 1; n <= kMessages; ++n) {
    std::string text = GeneratedMessage("term", n);
    text.insert(text.find("\r\n\r\n") + 2, padding);
    Append("postmaster", text);
  }
  AddAccount("idle", "idle-password");
  auto server = Start();
  PopClient idle;
  ASSERT_THAT(idle.Line(), ::testing::StartsWith("+OK "));
  ASSERT_TRUE(idle.Login("idle", "idle-password"));
  PopClient client;
  ASSERT_THAT(client.Line(), ::testing::StartsWith("+OK "));
  ASSERT_TRUE(client.Login("postmaster"));
  std::string deletes;
  for (int n = 1; n <= kMessages; n += 10) deletes += "DELE " + std::to_string(n) + "\r\n";
  ASSERT_TRUE(client.Send(deletes));
  for (int n = 1; n <= kMessages; n += 10) ASSERT_THAT(client.Line(), ::testing::StartsWith("+OK"));

  ASSERT_TRUE(client.Send("QUIT\r\n"));
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(server->Signal(SIGTERM));
  EXPECT_EQ(client.Line(), "+OK Closing connection. Goodbye.\r\n");
  EXPECT_EQ(idle.Line(), "-ERR System forces timeout.\r\n");
  auto status = server->WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  auto mailbox = Mailbox("postmaster");
  EXPECT_FALSE(HasUnfinishedRewrite(mailbox));
  auto records = Records("postmaster");
  EXPECT_EQ(records.size(), static_cast<std::size_t>(kMessages - kMessages / 10));
  MailboxSnapshot now;
  ASSERT_TRUE(now.Take(mailbox, LockWait::UpTo(5s)).ok());
  for (const MailIndexRecord& record : now.Records()) {
    std::string text;
    ASSERT_TRUE(now.ReadMessage(record.number, text).ok());
    const std::string subject = SubjectOf(text);
    ASSERT_NE(std::stoi(subject.substr(subject.find('-') + 1)) % 10, 1) << "a marked message is left: " << subject;
  }
  EXPECT_TRUE(std::filesystem::is_empty(env_.RunDir() / "windows"));
  EXPECT_TRUE(std::filesystem::is_empty(ipc::UserRunDir() / "locks"));
}

// The caller's host name is asked of the system's resolver on the session's
// own thread. With a name server that takes the question and never answers
// (a UDP socket on 127.0.0.3), that caller waits for its greeting, but a
// SIGTERM still ends the process within the stop's grace.
TEST_F(SellivoHostTest, SilentReverseLookupOfTheCallerDoesNotHoldTheStop) {
  const auto resolvConf = env_.root() / "resolv.conf";
  std::ofstream(resolvConf) << "nameserver 127.0.0.3\n";
  ASSERT_EQ(::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0);
  const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in udp{};
  udp.sin_family = AF_INET;
  udp.sin_port = htons(53);
  ::inet_pton(AF_INET, "127.0.0.3", &udp.sin_addr);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&udp), sizeof udp), 0);

  auto server = Start();
  PopClient caller("127.0.0.9");  // named by no hosts file
  pollfd question{silent, POLLIN, 0};
  ASSERT_EQ(::poll(&question, 1, 30000), 1) << "the caller's name was not asked for";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(server->Signal(SIGTERM));
  auto status = server->WaitForExit(60s);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(status);
  EXPECT_LT(took, 5s);
  std::cout << "stop during a reverse lookup " << std::chrono::duration<double>(took).count() << " s\n";
  ::close(silent);
}

TEST_F(SellivoHostTest, DashSRunsAsTheSellivoService) {
  ASSERT_TRUE(StartService("SELLIVO", Sellivo()));
  ASSERT_TRUE(WaitUntil([] { return IsListening(kPopPort); }));
  EXPECT_EQ(QueryServiceStatus("SELLIVO").currentState, SERVICE_RUNNING);
  ASSERT_TRUE(ControlService("SELLIVO", SERVICE_CONTROL_STOP));
  EXPECT_TRUE(WaitUntil([] { return QueryServiceStatus("SELLIVO").currentState == SERVICE_STOPPED; }));
}

// The console hears of a session at connect (-1), again after USER (the
// account's ID) and when it ends; the event log gets CONN, POP3 and DCON.
TEST_F(SellivoHostTest, SessionTellsTheConsoleAndWritesItsEventRows) {
  auto server = Start();
  WindowEndpoint console(kConsoleWindowTitle);
  {
    PopClient client;
    EXPECT_THAT(client.Line(), ::testing::StartsWith("+OK "));
    EXPECT_TRUE(client.Login("postmaster"));
    EXPECT_EQ(client.Command("QUIT"), "+OK Closing connection. Goodbye.\r\n");
    EXPECT_TRUE(client.WaitForClose());
  }
  // The start-up probe was a session too: keep the messages of the one that logged in.
  std::vector<Msg> received;
  for (auto m = ReceiveWindowMessage(console, 2s); m; m = ReceiveWindowMessage(console, 300ms)) received.push_back(*m);
  auto login = std::find_if(received.begin(), received.end(), [](const Msg& m) { return m.lParam > 0; });
  ASSERT_NE(login, received.end());
  std::vector<std::pair<unsigned, LPARAM>> ofSession;
  for (const Msg& m : received) {
    if (m.wParam == login->wParam) ofSession.emplace_back(m.message, m.lParam);
  }
  EXPECT_THAT(ofSession, ::testing::ElementsAre(std::pair<unsigned, LPARAM>(WM_POP3_SESSION_OPENED, -1),
                                                std::pair<unsigned, LPARAM>(WM_POP3_SESSION_OPENED,
                                                                            AccountId("postmaster")),
                                                std::pair<unsigned, LPARAM>(WM_POP3_SESSION_CLOSED, 0)));

  // The start-up probe's session wrote its CONN and DCON rows too, in any order with these.
  std::vector<std::string> actions;
  ASSERT_TRUE(WaitUntil([&] {
    CLogProps log(nullptr, {"ID", "Domain", "IP", "Action", "Info"});
    log.Open();
    actions.clear();
    for (; !log.IsEOF(); log.MoveNext()) {
      EXPECT_EQ(log.m_IP, "127.0.0.1");
      EXPECT_FALSE(log.m_Domain.empty());
      actions.push_back(log.m_Action);
    }
    return actions.size() >= 5;
  }));
  EXPECT_THAT(actions, ::testing::UnorderedElementsAre("CONN", "CONN", "POP3", "DCON", "DCON"));
}

// Another program holding the database's write lock holds up no session:
// new clients are greeted and log in while it holds the lock (no event row
// could be written yet); their event rows are written once the lock is gone.
TEST_F(SellivoHostTest, ALockedDatabaseHoldsUpNoGreetingOrLogin) {
  auto server = Start();
  auto rows = [] {
    CLogProps log(nullptr, {"ID", "Action"});
    log.m_strFilter = "Action = 'POP3'";
    log.Open();
    int count = 0;
    for (; !log.IsEOF(); log.MoveNext()) ++count;
    return count;
  };
  constexpr int kClients = 5;
  {
    // Longer than the driver's own wait for a lock (10 s): the writer has to try again.
    ostrane::testing::DatabaseLockHolder holder(db_.DatabaseFile(), 12s, "BEGIN IMMEDIATE");
    ASSERT_TRUE(holder.Locked());
    for (int i = 0; i < kClients; ++i) {
      PopClient client;
      EXPECT_THAT(client.Line(), ::testing::StartsWith("+OK "));
      EXPECT_TRUE(client.Login("postmaster"));
      EXPECT_EQ(client.Command("QUIT"), "+OK Closing connection. Goodbye.\r\n");
    }
    EXPECT_EQ(rows(), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return rows() == kClients; }, 15s)) << rows();
}

TEST_F(SellivoHostTest, TraceLinesNeverCarryThePassword) {
  ostrane::testing::DebugLineCollector lines;
  auto server = Start({"debugmode"});
  {
    PopClient client;
    EXPECT_THAT(client.Line(), ::testing::StartsWith("+OK "));
    EXPECT_EQ(client.Command("USER postmaster"), "+OK\r\n");
    EXPECT_EQ(client.Command("PASS s3cret-attempt"), "-ERR Invalid login\r\n");
    EXPECT_TRUE(client.Login("postmaster"));
    EXPECT_EQ(client.Command("QUIT"), "+OK Closing connection. Goodbye.\r\n");
    EXPECT_TRUE(client.WaitForClose());
  }
  auto contains = [](const std::string& text) {
    return [text](const DebugLine& line) { return line.text.find(text) != std::string::npos; };
  };
  auto invalid = lines.WaitFor(contains("Invalid Login. Password Attempt for 'postmaster': ********"));
  ASSERT_TRUE(invalid);
  EXPECT_THAT(invalid->text, ::testing::MatchesRegex("Sellivo\\( *[0-9]+\\): Invalid Login\\..*"));
  EXPECT_TRUE(lines.WaitFor(contains("User 'postmaster' has successfully logged in.")));
  EXPECT_TRUE(lines.WaitFor(contains("User 'postmaster' has disconnected.")));
  for (const DebugLine& line : lines.Lines()) {
    EXPECT_EQ(line.text.find("s3cret-attempt"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(ostrane::testing::kPassword), std::string::npos) << line.text;
  }
}

}  // namespace
}  // namespace ostrane
