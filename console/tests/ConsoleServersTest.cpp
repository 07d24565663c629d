// The console with the real servers from the build, in a network namespace of
// its own: Start launches them, their sessions show as Python's smtplib and
// poplib open and end them, Stop lets a server shut down in order, a server
// run as a service shows so, another user's window under a server's title
// and another user's copy of a server neither make it look running nor are
// stopped, and a server that cannot start says why.
#include "console/ConnectionPage.h"
#include "console/MailSheet.h"
#include "console/ServerControl.h"
#include "console/SystemPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/ProgramWindow.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"
#include "testing/OtherUser.h"
#include "testing/TakenPort.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::console {
namespace {

bool PortOpen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return open;
}

QStringList Rows(const QTreeWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.topLevelItemCount(); ++i) rows << list.topLevelItem(i)->text(1);
  return rows;
}

// A Python client that prints a word after each step and waits for a line on
// its standard input before the next.
class PythonClient {
 public:
  explicit PythonClient(const QString& script) {
    process_.start("/usr/bin/python3", {"-c", script});
    process_.waitForStarted(5000);
  }
  ~PythonClient() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool WaitFor(const QString& word) {
    return QTest::qWaitFor([&] {
      output_ += QString::fromUtf8(process_.readAllStandardOutput());
      return output_.split('\n').contains(word);
    }, 15000);
  }
  void Next() { process_.write("\n"); }
  QString Errors() { return QString::fromUtf8(process_.readAllStandardError()); }

 private:
  QProcess process_;
  QString output_;
};

class ConsoleServersTest : public testsupport::ConsoleTest {
 protected:
  ConsoleServersTest() { executableDir = testing::BinDir(); }
  void TearDown() override {
    TerminateProgramByWindow("Corvane Server", executableDir / "corvane");
    TerminateProgramByWindow("Sellivo Server", executableDir / "sellivo");
    for (const char* service : {"CORVANE", "SELLIVO"}) {
      if (QueryServiceStatus(service).pid > 0) ControlService(service, SERVICE_CONTROL_STOP);
    }
  }
  ServerControl& Servers() { return Sheet().SystemPage().Servers(); }
  QTreeWidget& Smtp() { return Sheet().ConnectionPage().SmtpSessions(); }
  QTreeWidget& Pop3() { return Sheet().ConnectionPage().Pop3Sessions(); }
};

TEST_F(ConsoleServersTest, StartShowTheSessionsAndStopInOrder) {
  MakeSheet();
  Servers().Button(ServerKind::Smtp).click();
  Servers().Button(ServerKind::Pop3).click();
  ASSERT_TRUE(QTest::qWaitFor([] { return PortOpen(25) && PortOpen(110); }, 20000));
  EXPECT_EQ(Servers().Status(ServerKind::Smtp).text(), "Running...");
  EXPECT_EQ(Servers().Status(ServerKind::Pop3).text(), "Running...");

  PythonClient smtp(
      "import smtplib, sys\n"
      "s = smtplib.SMTP('127.0.0.1', 25, timeout=10)\n"
      "s.ehlo('client.example.test')\n"
      "print('open', flush=True)\n"
      "sys.stdin.readline()\n"
      "s.quit()\n"
      "print('done', flush=True)\n");
  ASSERT_TRUE(smtp.WaitFor("open")) << smtp.Errors().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows(Smtp()) == QStringList{"127.0.0.1"}; }, 5000))
      << Rows(Smtp()).join(",").toStdString();
  smtp.Next();
  ASSERT_TRUE(smtp.WaitFor("done"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Smtp().topLevelItemCount() == 0; }, 5000));

  PythonClient pop(
      "import poplib, sys\n"
      "p = poplib.POP3('127.0.0.1', 110, timeout=10)\n"
      "print('open', flush=True)\n"
      "sys.stdin.readline()\n"
      "p.user('postmaster')\n"
      "print('user', flush=True)\n"
      "sys.stdin.readline()\n");
  ASSERT_TRUE(pop.WaitFor("open")) << pop.Errors().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows(Pop3()) == QStringList{"Connection"}; }, 5000))
      << Rows(Pop3()).join(",").toStdString();
  pop.Next();
  ASSERT_TRUE(pop.WaitFor("user"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows(Pop3()) == QStringList{"postmaster"}; }, 5000))
      << Rows(Pop3()).join(",").toStdString();

  // Stopped with the session still open: the server shuts down in order, unkilled.
  gui::Durations longGrace = testsupport::ShortDurations();
  longGrace.serverStopGrace = std::chrono::seconds(20);
  gui::ScopedDurations grace(longGrace);
  QSignalSpy finished(&Servers(), &ServerControl::stopFinished);
  Servers().Button(ServerKind::Pop3).click();
  EXPECT_EQ(Pop3().topLevelItemCount(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 25000));
  EXPECT_FALSE(finished[0][1].toBool());
  EXPECT_FALSE(PortOpen(110));
  EXPECT_EQ(Pop3().topLevelItemCount(), 0);
  EXPECT_EQ(Servers().Status(ServerKind::Pop3).text(), "Not Started");

  Servers().Button(ServerKind::Smtp).click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 25000));
  EXPECT_FALSE(finished[1][1].toBool());
  EXPECT_FALSE(PortOpen(25));
  EXPECT_TRUE(ui.Calls().empty());
}

TEST_F(ConsoleServersTest, ACorvaneRunAsServiceShowsSo) {
  ASSERT_TRUE(StartService("CORVANE", testing::BinDir() / "corvane"));
  MakeSheet();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Servers().Status(ServerKind::Smtp).text() == "Running as Service"; }, 10000));
  EXPECT_FALSE(Servers().Button(ServerKind::Smtp).isEnabled());
  ASSERT_TRUE(ControlService("CORVANE", SERVICE_CONTROL_STOP));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Servers().Status(ServerKind::Smtp).text() == "Not Started"; }, 20000));
}

// Nobody's window under the SMTP server's title, newer than the real one and
// naming a sleeping process: once the real corvane has stopped, the row says
// so and offers Start, and Start starts a new corvane.
TEST_F(ConsoleServersTest, BesideAForgedWindowAStoppedCorvaneOffersStartAndStartsIt) {
  testing::ShareRunDirectory(run);
  MakeSheet();
  Servers().Button(ServerKind::Smtp).click();
  ASSERT_TRUE(QTest::qWaitFor([] { return PortOpen(25); }, 20000));
  const pid_t first = ipc::FindProgramWindow("Corvane Server", executableDir / "corvane")->owner.Pid();
  const pid_t sleeper = StartProgram("/bin/sleep", {"600"});
  ASSERT_GT(sleeper, 0);
  testing::ForgedWindow forged("Corvane Server", sleeper);

  QSignalSpy finished(&Servers(), &ServerControl::stopFinished);
  Servers().Button(ServerKind::Smtp).click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 25000));
  EXPECT_FALSE(ipc::IsProcessAlive(first));
  QTest::qWait(300);  // several refreshes beside the forged window
  EXPECT_EQ(Servers().Status(ServerKind::Smtp).text(), "Not Started");
  EXPECT_EQ(Servers().Button(ServerKind::Smtp).text(), "Start");

  Servers().Button(ServerKind::Smtp).click();
  ASSERT_TRUE(QTest::qWaitFor([] { return PortOpen(25); }, 20000));
  const auto second = ipc::FindProgramWindow("Corvane Server", executableDir / "corvane");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->owner.Pid(), first);
  EXPECT_EQ(Servers().Status(ServerKind::Smtp).text(), "Running...");
  EXPECT_TRUE(ipc::IsProcessAlive(sleeper));
  ::kill(sleeper, SIGKILL);
  EXPECT_TRUE(ui.Calls().empty());
}

// Nobody runs the suite's corvane too (its own database, SMTP on 2525, the
// shared run directory): the console's row shows root's corvane only. While
// only nobody's runs, the row offers Start, and Start starts root's; Stop
// stops root's and never nobody's.
TEST_F(ConsoleServersTest, AnotherUsersCorvaneIsNeitherShownNorStopped) {
  testing::ShareRunDirectory(run);
  testing::OtherUsersServer theirs(executableDir / "corvane", db.DatabaseFile(), db.IniDir() / "odbcinst.ini",
                                   db.OdbcIni(), "UPDATE [Ports] SET [Num] = 2525 WHERE [Name] = 'SMTP';");
  ASSERT_TRUE(QTest::qWaitFor([] { return PortOpen(2525); }, 30000)) << theirs.Stderr();
  MakeSheet();
  QTest::qWait(300);  // several refreshes beside nobody's corvane
  EXPECT_EQ(Servers().Status(ServerKind::Smtp).text(), "Not Started");
  EXPECT_EQ(Servers().Button(ServerKind::Smtp).text(), "Start");

  Servers().Button(ServerKind::Smtp).click();
  ASSERT_TRUE(QTest::qWaitFor([] { return PortOpen(25); }, 20000));
  EXPECT_EQ(Servers().Status(ServerKind::Smtp).text(), "Running...");
  const auto ours = ipc::FindProgramWindow("Corvane Server", executableDir / "corvane");
  ASSERT_TRUE(ours.has_value());
  EXPECT_NE(ours->owner.Pid(), theirs.Pid());

  QSignalSpy finished(&Servers(), &ServerControl::stopFinished);
  Servers().Button(ServerKind::Smtp).click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 25000));
  EXPECT_FALSE(PortOpen(25));
  QTest::qWait(300);
  EXPECT_EQ(Servers().Status(ServerKind::Smtp).text(), "Not Started");
  EXPECT_EQ(Servers().Button(ServerKind::Smtp).text(), "Start");
  EXPECT_TRUE(ipc::IsProcessAlive(theirs.Pid()));
  EXPECT_TRUE(PortOpen(2525));
  EXPECT_TRUE(ui.Calls().empty());
}

// Start of a corvane whose port is taken: the server ends at once, and the
// console shows its reason in a box instead of turning back without a word.
TEST_F(ConsoleServersTest, AStartThatFailsOnABusyPortShowsTheServersReason) {
  testing::TakenPort taken(25);
  MakeSheet();
  ui.AnswerMessageBox(gui::IDOK);
  Servers().Button(ServerKind::Smtp).click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.Calls().empty(); }, 20000));
  EXPECT_EQ(ui.Calls()[0].text, "Corvane: Failed to create socket for SMTP Listen Port. Error: 10048");
  EXPECT_EQ(ui.Calls()[0].flags & gui::MB_ICONMASK, gui::MB_ICONSTOP);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Servers().Status(ServerKind::Smtp).text() == "Not Started"; }, 5000));
  EXPECT_EQ(Servers().Button(ServerKind::Smtp).text(), "Start");
}

}  // namespace
}  // namespace ostrane::console
