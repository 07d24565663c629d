/*
 * Tests the System page's server rows: starting, stopping, killing, service mode, start-up
 * auto-start and restarts seen between status refreshes. Each case copies one fake server program
 * into the console's directory under the three server names. Each copy writes a "<name>.log"
 * beside itself, which Starts and Log read back to count launches and see whether a close arrived.
 * TearDown ends anything still running: first by the window each managed server registers, then by
 * killing the pid any of the three services still reports.
 */
#include "console/ConnectionPage.h"
#include "console/MailSheet.h"
#include "console/ServerControl.h"
#include "console/SystemPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ManagedServers.h"
#include "serverhost/ServerMessages.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <sstream>

namespace ostrane::console {
namespace {

using namespace std::chrono_literals;

// The servers are copies (not links: a program's directory is where its file
// really is) of one stand-in program that registers the title its name gives.
class ConsoleServerControlTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    for (const char* name : {"corvane", "sellivo", "dunmere"}) {
      // copy_file with default options throws when the target already exists, so executableDir
      // must not already hold these names.
      std::filesystem::copy_file(testing::TestBinDir() / "vyn_fake_server", executableDir / name);
    }
  }
  void TearDown() override {
    // Nothing the test started outlives it.
    for (const ManagedServer* server : ManagedServers()) {
      TerminateProgramByWindow(server->windowTitle, executableDir / server->executable);
    }
    for (const char* service : {"CORVANE", "SELLIVO", "DUNMERE"}) {
      // A pid of 0 or less means the service is not running; the wait keeps a killed process from
      // outliving the case.
      if (pid_t pid = QueryServiceStatus(service).pid; pid > 0) {
        ::kill(pid, SIGKILL);
        ipc::WaitForProcessExit(pid, 5s);
      }
    }
  }

  ServerControl& Servers() { return Sheet().SystemPage().Servers(); }

  // The pids the program of that name was started as, in order.
  std::vector<long> Starts(const std::string& name) {
    std::vector<long> pids;
    std::ifstream log(executableDir / (name + ".log"));
    std::string word;
    long pid = 0;
    // A log reading "start 812 close start 905" yields {812, 905}. A "start" with no number after
    // it fails the pid read, which leaves the stream failed and ends the loop.
    while (log >> word) {
      if (word == "start" && log >> pid) pids.push_back(pid);
    }
    return pids;
  }
  std::string Log(const std::string& name) {
    std::ifstream log(executableDir / (name + ".log"));
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  }
  static bool WaitForWindow(const char* title) {
    return QTest::qWaitFor([title] { return FindWindow(title).has_value(); }, 10000);
  }
  // Stops a server from its button and waits for the end; returns `killed`.
  bool StopAndWait(ServerKind kind) {
    // The spy is made before the click, so a stopFinished emitted during the click is still
    // caught. Its second argument tells whether the server was killed; a timeout counts as not
    // killed.
    QSignalSpy finished(&Servers(), &ServerControl::stopFinished);
    Servers().Button(kind).click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 15000));
    return !finished.isEmpty() && finished[0][1].toBool();
  }
};

TEST_F(ConsoleServerControlTest, StartSpawnsOneProcessAndASecondStartNone) {
  MakeSheet();
  ServerControl& servers = Servers();
  EXPECT_EQ(servers.Button(ServerKind::Smtp).text(), "Start");
  EXPECT_EQ(servers.Status(ServerKind::Smtp).text(), "Not Started");

  servers.Button(ServerKind::Smtp).click();
  EXPECT_EQ(servers.Button(ServerKind::Smtp).text(), "Stop");
  EXPECT_EQ(servers.Status(ServerKind::Smtp).text(), "Running...");
  // Again at once, before the new server has registered its window: no second copy.
  EXPECT_TRUE(servers.Start(ServerKind::Smtp));
  ASSERT_TRUE(WaitForWindow("Corvane Server"));
  EXPECT_TRUE(servers.Start(ServerKind::Smtp));
  // The wait spans several refreshes, so a refresh that misread the state would have flipped the
  // labels before they are checked.
  QTest::qWait(200);  // several refreshes
  EXPECT_EQ(Starts("corvane").size(), 1u);
  EXPECT_EQ(servers.Button(ServerKind::Smtp).text(), "Stop");
  EXPECT_EQ(servers.Status(ServerKind::Smtp).text(), "Running...");
  EXPECT_EQ(servers.Status(ServerKind::Pop3).text(), "Not Started");
  EXPECT_TRUE(Starts("sellivo").empty());
}

TEST_F(ConsoleServerControlTest, StopClosesAnObedientServerWithoutAKillAndEmptiesItsList) {
  MakeSheet();
  Servers().Button(ServerKind::Smtp).click();
  ASSERT_TRUE(WaitForWindow("Corvane Server"));
  // A session row is added by hand so that stopping can be seen to empty the list.
  Sheet().OnSmtpSessionOpened(2, static_cast<LPARAM>(::inet_addr("127.0.0.1")));

  // False means the server obeyed the close and was not killed; its log records the close.
  EXPECT_FALSE(StopAndWait(ServerKind::Smtp));
  EXPECT_NE(Log("corvane").find("close"), std::string::npos);
  EXPECT_FALSE(FindWindow("Corvane Server").has_value());
  EXPECT_EQ(Sheet().ConnectionPage().SmtpSessions().topLevelItemCount(), 0);
  EXPECT_EQ(Servers().Button(ServerKind::Smtp).text(), "Start");
  EXPECT_EQ(Servers().Status(ServerKind::Smtp).text(), "Not Started");
  EXPECT_TRUE(ui.Calls().empty());  // nothing asked
}

TEST_F(ConsoleServerControlTest, StopAsksBeforeItKillsAServerIgnoringClose) {
  // The marker file makes the fake sellivo ignore close requests, which forces the grace-period
  // question.
  std::ofstream(executableDir / "sellivo.ignore-close").close();
  MakeSheet();
  Servers().Button(ServerKind::Pop3).click();
  ASSERT_TRUE(WaitForWindow("Sellivo Server"));
  const pid_t pid = FindWindow("Sellivo Server")->ownerPid;
  ui.AnswerMessageBox(gui::IDNO);   // first grace over: keep waiting
  ui.AnswerMessageBox(gui::IDYES);  // second: end it

  EXPECT_TRUE(StopAndWait(ServerKind::Pop3));
  EXPECT_FALSE(ipc::IsProcessAlive(pid));
  ASSERT_EQ(ui.Calls().size(), 2u);
  EXPECT_EQ(ui.Calls()[0].flags, gui::MB_YESNO | gui::MB_ICONQUESTION);
  EXPECT_TRUE(ui.Calls()[0].text.startsWith("The POP3 server (Sellivo) has not shut down"));
  EXPECT_EQ(Servers().Button(ServerKind::Pop3).text(), "Start");
}

TEST_F(ConsoleServerControlTest, AMissingProgramGivesItsMessageAndTheRowStaysStopped) {
  // With no server programs every Start fails. One OK is queued per error box, and each text names
  // its row's own program.
  for (const char* name : {"corvane", "sellivo", "dunmere"}) std::filesystem::remove(executableDir / name);
  MakeSheet();
  ui.AnswerMessageBox(gui::IDOK);
  ui.AnswerMessageBox(gui::IDOK);
  ui.AnswerMessageBox(gui::IDOK);
  Servers().Button(ServerKind::Smtp).click();
  Servers().Button(ServerKind::Pop3).click();
  Servers().Button(ServerKind::Admin).click();
  EXPECT_EQ(ui.MessageTexts(), QStringList({"Could not spawn Mail Service.(Corvane)",
                                            "Could not spawn POP Service.(Sellivo.exe)",
                                            "Could not spawn ADMIN Service.(Dunmere.exe)"}));
  EXPECT_EQ(ui.Calls()[0].flags & gui::MB_ICONMASK, gui::MB_ICONSTOP);
  for (ServerKind kind : {ServerKind::Smtp, ServerKind::Pop3, ServerKind::Admin}) {
    EXPECT_EQ(Servers().Button(kind).text(), "Start");
    EXPECT_EQ(Servers().Status(kind).text(), "Not Started");
  }
}

TEST_F(ConsoleServerControlTest, AServerRunAsServiceShowsSoAndCannotBeStoppedHere) {
  // The service is started outside the console, so the row must show it as a service and disable
  // its controls.
  ASSERT_TRUE(StartService("CORVANE", executableDir / "corvane"));
  MakeSheet();
  ServerControl& servers = Servers();
  EXPECT_TRUE(QTest::qWaitFor([&] { return servers.Status(ServerKind::Smtp).text() == "Running as Service"; }, 5000));
  EXPECT_FALSE(servers.Button(ServerKind::Smtp).isEnabled());
  EXPECT_FALSE(servers.Status(ServerKind::Smtp).isEnabled());
  EXPECT_FALSE(servers.StartupBox(ServerKind::Smtp).isEnabled());
  EXPECT_EQ(servers.Button(ServerKind::Smtp).text(), "Stop");
  EXPECT_TRUE(servers.Start(ServerKind::Smtp));  // runs already: nothing spawned
  EXPECT_EQ(Starts("corvane").size(), 1u);

  // Stopping the service from outside must be picked up by a refresh, which re-enables the button.
  ASSERT_TRUE(ControlService("CORVANE", SERVICE_CONTROL_STOP));
  EXPECT_TRUE(QTest::qWaitFor([&] { return servers.Status(ServerKind::Smtp).text() == "Not Started"; }, 5000));
  EXPECT_TRUE(servers.Button(ServerKind::Smtp).isEnabled());
}

TEST_F(ConsoleServerControlTest, StartUpStartsTheMarkedServersPop3ThenSmtpThenAdministration) {
  // All three auto-start flags are set before the sheet exists, so its start-up sees them.
  db.RunScript("UPDATE [System] SET [AutoSMTP] = 1, [AutoPOP3] = 1, [AutoAdmin] = 1;");
  MakeSheet();
  ASSERT_TRUE(WaitForWindow("Corvane Server") && WaitForWindow("Sellivo Server") && WaitForWindow("Dunmere Server"));
  // Pids are handed out in the order the processes were made.
  ASSERT_EQ(Starts("sellivo").size(), 1u);
  ASSERT_EQ(Starts("corvane").size(), 1u);
  ASSERT_EQ(Starts("dunmere").size(), 1u);
  // Pid order stands for launch order here: POP3, then SMTP, then administration.
  EXPECT_LT(Starts("sellivo")[0], Starts("corvane")[0]);
  EXPECT_LT(Starts("corvane")[0], Starts("dunmere")[0]);
}

TEST_F(ConsoleServerControlTest, ARestartedServerLosesTheOldSessionRows) {
  MakeSheet();
  // Started by the test rather than the console's button, so the console learns of it only through
  // a refresh.
  ASSERT_NE(StartProgram(executableDir / "corvane"), 0);
  ASSERT_TRUE(WaitForWindow("Corvane Server"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Servers().Status(ServerKind::Smtp).text() == "Running..."; }, 5000));
  QTest::qWait(100);  // the refresh has seen its owner
  Sheet().OnSmtpSessionOpened(2, static_cast<LPARAM>(::inet_addr("127.0.0.1")));

  // Ended and started again by someone else between two refreshes.
  ASSERT_TRUE(TerminateProgramByWindow("Corvane Server", executableDir / "corvane"));
  ASSERT_NE(StartProgram(executableDir / "corvane"), 0);
  ASSERT_TRUE(WaitForWindow("Corvane Server"));
  // The old row must go once a refresh finds a different process behind the same window title.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Sheet().ConnectionPage().SmtpSessions().topLevelItemCount() == 0; }, 5000));
}

}  // namespace
}  // namespace ostrane::console
