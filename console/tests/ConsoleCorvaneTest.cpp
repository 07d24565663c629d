// The console against the real SMTP server: its trace lines reach the
// Statistics page's captured output with its pid, the event row it writes for
// a connection is one that Today shows (both sides agree on the stored date),
// and a domain added through the domain dialog receives mail. Runs in a
// network namespace of its own.

#include "console/EventLogPage.h"
#include "console/InsertDomain.h"
#include "console/MailSheet.h"
#include "console/StatisticsPage.h"
#include "console/SystemPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"
#include "platform/gui/CapturedOutputList.h"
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
#include <sys/mount.h>

namespace ostrane::console {
namespace {

using ostrane::testing::IsListening;
using ostrane::testing::LineClient;
using ostrane::testing::ServerProcess;

class ConsoleCorvaneTest : public testsupport::ConsoleTest {
 protected:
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

  const QString pid = QString::asprintf("%3u", static_cast<unsigned>(corvane.Pid()));
  const QRegularExpression sessionLine("^Corvane\\( *[0-9]+\\): .");
  auto sessionRowShown = [&] {
    for (const auto& row : statistics.Output().Rows()) {
      if (row.pid == pid && sessionLine.match(row.text).hasMatch()) return true;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(sessionRowShown, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QueryText("SELECT [ID] FROM [Event Log] WHERE [Action] = 'CONN'").empty(); },
                              10000));

  EventLog& eventLog = Sheet().EventLogPage();
  eventLog.OnToday();
  QTreeWidget& list = eventLog.List();
  bool connectionShown = false;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    connectionShown |= list.topLevelItem(i)->text(1) == "127.0.0.1" && list.topLevelItem(i)->text(2) == "CONN";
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

}  // namespace
}  // namespace ostrane::console
