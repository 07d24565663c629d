// The Statistics and Event Log pages against the real SMTP server: its trace
// lines reach the captured output with its pid, and the event row it writes
// for a connection is one that Today shows (both sides agree on the stored
// date). Runs in a network namespace of its own.

#include "console/EventLogPage.h"
#include "console/MailSheet.h"
#include "console/StatisticsPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"
#include "platform/gui/CapturedOutputList.h"
#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"

#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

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

}  // namespace
}  // namespace ostrane::console
