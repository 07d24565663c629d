// The sellivo program as a server host: its start-up check, the console
// notifications and event rows of a session, and its trace lines, in which a
// password never appears.

#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"
#include "pop3/tests/support/SellivoFixture.h"
#include "records/LogProps.h"
#include "serverhost/ServerMessages.h"
#include "serverhost/tests/support/DebugLineCollector.h"
#include "serverhost/tests/support/WindowMessages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::IsListening;
using ostrane::testing::kPopPort;
using ostrane::testing::PopClient;
using ostrane::testing::ReceiveWindowMessage;
using ostrane::testing::WaitUntil;

class SellivoHostTest : public ostrane::testing::SellivoTest {};

TEST_F(SellivoHostTest, WithoutDomainsItShowsWhyAndRunsOnWithoutListening) {
  db_.RunScript("DELETE FROM [Domain];\n");
  auto server = StartProcess();
  EXPECT_TRUE(
      server->WaitForStderr("Sellivo: Domain properties not properly set! Please set them in the Vyn admin tool.\n"))
      << server->Stderr();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(server->Running());
  EXPECT_FALSE(IsListening(kPopPort));

  auto window = FindWindow("Sellivo Server");
  ASSERT_TRUE(window);
  ASSERT_TRUE(PostMessage(*window, WM_CLOSE, 0, 0));
  auto status = server->WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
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
