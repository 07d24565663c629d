// The console with the real servers from the build, in a network namespace of
// its own: Start launches them, their sessions show as Python's smtplib and
// poplib open and end them, Stop lets a server shut down in order, and a
// server run as a service shows so.
#include "console/ConnectionPage.h"
#include "console/MailSheet.h"
#include "console/ServerControl.h"
#include "console/SystemPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>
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

}  // namespace
}  // namespace ostrane::console
