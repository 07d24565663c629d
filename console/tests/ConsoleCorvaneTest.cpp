// The console against the real SMTP server: its trace lines reach the
// Statistics page's captured output with its pid, the event row it writes for
// a connection is one that Today shows (both sides agree on the stored date),
// a domain added through the domain dialog receives mail, and the Connection
// page's session list follows a burst of sessions. Runs in a network namespace
// of its own.

#include "console/ConnectionPage.h"
#include "console/EventLogPage.h"
#include "console/InsertDomain.h"
#include "console/EventLogRows.h"
#include "console/MailSheet.h"
#include "console/StatisticsPage.h"
#include "console/SystemPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"
#include "platform/gui/CapturedOutputList.h"
#include "serverhost/tests/support/HostileClients.h"
#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ostrane::console {
namespace {

using ostrane::testing::IsListening;
using ostrane::testing::LineClient;
using ostrane::testing::ServerProcess;

class ConsoleCorvaneTest : public testsupport::ConsoleTest {
 protected:
  // Beside the servers, as the console is installed: it counts a server as
  // running only when its window is held by the server's program from there.
  ConsoleCorvaneTest() { executableDir = testing::BinDir(); }
  ~ConsoleCorvaneTest() override { debug_channel::UnlinkObjects(debug_channel::NamesFor(RunDir())); }
};

TEST_F(ConsoleCorvaneTest, WatchShowsTheServersTraceLinesAndTodayItsConnectionRow) {
  db.RunScript("UPDATE [System] SET [LogConnect] = 1;");
  MakeSheet();
  Sheet().SetActivePage(5);
  Statistics& statistics = Sheet().StatisticsPage();
  statistics.OnWatchServer();
  ASSERT_TRUE(statistics.Watching());

  ServerProcess corvane(testing::BinDir() / "corvane", {"debugmode"}, run.root() / "corvane.stderr");
  ASSERT_TRUE(QTest::qWaitFor([&] { return IsListening(25); }, 10000)) << corvane.Stderr();
  {
    LineClient client("127.0.0.1", 25);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.ReadLine().value_or("").starts_with("220 "));
    ASSERT_TRUE(client.Send("QUIT\r\n"));
    EXPECT_TRUE(client.ReadLine().value_or("").starts_with("221 "));
  }

  const std::string pid = QString::asprintf("%3u", static_cast<unsigned>(corvane.Pid())).toStdString();
  const QRegularExpression sessionLine("^Corvane\\( *[0-9]+\\): .");
  auto sessionRowShown = [&] {
    for (const auto& row : statistics.Output().Rows()) {
      if (row.pid == pid && sessionLine.match(QString::fromStdString(row.text)).hasMatch()) return true;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(sessionRowShown, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QueryText("SELECT [ID] FROM [Event Log] WHERE [Action] = 'CONN'").empty(); },
                              10000));

  EventLog& eventLog = Sheet().EventLogPage();
  eventLog.OnToday();
  const EventLogRows& rows = eventLog.Rows();
  bool connectionShown = false;
  for (int i = 0; i < rows.rowCount(); ++i) {
    connectionShown |= rows.Text(i, EventLogRows::kIp) == "127.0.0.1" && rows.Text(i, EventLogRows::kAction) == "CONN";
  }
  EXPECT_TRUE(connectionShown);
  statistics.OnWatchServer();
  EXPECT_FALSE(statistics.Watching());
}

// A domain added through the domain dialog gets its directory, so the running
// server takes mail for it at once.
TEST_F(ConsoleCorvaneTest, ADomainAddedInTheDialogReceivesMail) {
  db.RunScript("UPDATE [System] SET DisableReverseLookup = 1;");
  // The new domain's name leads to this host, as its DNS would say.
  const auto hosts = run.root() / "hosts";
  std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 fresh.test\n";
  ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << "needs the test's mount namespace";
  MakeSheet();
  ServerProcess corvane(testing::BinDir() / "corvane", {}, run.root() / "corvane.stderr");
  ASSERT_TRUE(QTest::qWaitFor([&] { return IsListening(25); }, 10000)) << corvane.Stderr();

  const auto dir = run.root() / "fresh.test";
  ui.AnswerModal([&](QDialog& dialog) {
    auto& sheet = static_cast<CInsertDomain&>(dialog);
    sheet.Page().NameEdit().setText("fresh.test");
    sheet.Page().IpEdit().setText("127.0.0.1");
    sheet.Page().DirEdit().setText(QString::fromStdString(dir.string()));
    sheet.ClickOK();
  });
  Sheet().SystemPage().AddButton().click();
  ASSERT_TRUE(std::filesystem::is_directory(dir));

  LineClient client("127.0.0.1", 25);
  ASSERT_TRUE(client.Connected());
  auto ask = [&](const std::string& line) {
    return client.Send(line) ? client.ReadLine().value_or("<none>") : "<send failed>";
  };
  ASSERT_TRUE(client.ReadLine().value_or("").starts_with("220 "));
  EXPECT_TRUE(ask("HELO client.test\r\n").starts_with("250 "));
  EXPECT_TRUE(ask("MAIL FROM:<sender@elsewhere.test>\r\n").starts_with("250 "));
  EXPECT_TRUE(ask("RCPT TO:<postmaster@fresh.test>\r\n").starts_with("250 "));
  EXPECT_TRUE(ask("DATA\r\n").starts_with("354 "));
  EXPECT_TRUE(ask("Subject: welcome\r\n\r\nfirst mail of a new domain\r\n.\r\n").starts_with("250 "));
  ask("QUIT\r\n");

  // Acknowledged means on disk: the mailbox holds the message.
  std::string files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.path().filename().string() + " ";
  std::ifstream box(dir / "postmaster.box");
  std::stringstream stored;
  stored << box.rdbuf();
  EXPECT_NE(stored.str().find("first mail of a new domain"), std::string::npos) << files << corvane.Stderr();
}

// Connects `count` clients at once and reads each one's greeting; returns the
// sockets of those greeted (the others are closed).
std::vector<int> GreetedClients(int count, std::chrono::milliseconds timeout) {
  struct Client {
    int fd;
    std::string read;
  };
  std::vector<Client> pending;
  for (int i = 0; i < count; ++i) {
    const int fd = testing::Connect(25, true);
    if (fd >= 0) pending.push_back({fd, {}});
  }
  std::vector<int> greeted;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> watched;
    for (const Client& client : pending) watched.push_back({client.fd, POLLIN, 0});
    ::poll(watched.data(), watched.size(), 100);
    std::vector<Client> still;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      Client& client = pending[i];
      if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[512];
        const ssize_t got = ::read(client.fd, buffer, sizeof buffer);
        if (got <= 0) {
          ::close(client.fd);
          continue;
        }
        client.read.append(buffer, static_cast<std::size_t>(got));
      }
      if (client.read.find("\r\n") != std::string::npos) {
        if (client.read.starts_with("220 ")) {
          greeted.push_back(client.fd);
        } else {
          ::close(client.fd);
        }
        continue;
      }
      still.push_back(client);
    }
    pending = std::move(still);
  }
  for (const Client& client : pending) ::close(client.fd);
  return greeted;
}

QStringList SessionIds(const QTreeWidget& list) {
  QStringList ids;
  for (int i = 0; i < list.topLevelItemCount(); ++i) ids << list.topLevelItem(i)->text(0);
  return ids;
}

// A burst of sessions is shown whole, however fast the server announces them:
// every greeted session gets its row, and when they have all closed the list
// is empty again, round after round.
TEST_F(ConsoleCorvaneTest, ConnectionPageShowsEveryGreetedSessionOfABurstAndNoneAfterwards) {
  db.RunScript("UPDATE [System] SET [DisableReverseLookup] = 1;");
  MakeSheet();
  ServerProcess corvane(testing::BinDir() / "corvane", {}, run.root() / "corvane.stderr");
  ASSERT_TRUE(QTest::qWaitFor([&] { return IsListening(25); }, 10000)) << corvane.Stderr();
  QTreeWidget& sessions = Sheet().ConnectionPage().SmtpSessions();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.topLevelItemCount() == 0; }, 10000));

  constexpr int kSessions = 1000;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<int> clients = GreetedClients(kSessions, std::chrono::seconds(30));
    EXPECT_EQ(clients.size(), static_cast<std::size_t>(kSessions));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessions.topLevelItemCount() >= static_cast<int>(clients.size()); },
                                10000));
    const QStringList ids = SessionIds(sessions);
    EXPECT_EQ(ids.size(), static_cast<int>(clients.size()));
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), static_cast<std::size_t>(ids.size()));
    for (int fd : clients) ::close(fd);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessions.topLevelItemCount() == 0; }, 20000))
        << sessions.topLevelItemCount() << " rows stayed";
  }
}

}  // namespace
}  // namespace ostrane::console
