// The console on a large installation (20,000 accounts, 1,000,000 Event Log
// rows): the main window opens reading about as much of the database as on an
// empty one and holds what is on screen, not the tables behind it; an Event
// Log search or purge over that table leaves the window answering while it
// runs. How long these take is measured by console/bench, not here.

#include "console/EventLogPage.h"
#include "console/EventLogRows.h"
#include "console/MailSheet.h"
#include "console/tests/ConsoleTestFixture.h"
#include "console/tests/LargeInstallation.h"
#include "platform/gui/Ui.h"
#include "platform/loop/Clock.h"
#include "records/DateText.h"
#include "records/Database.h"
#include "records/OdbcStatement.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace ostrane::console {
namespace {

using testsupport::BytesRead;
using testsupport::VmRssKiB;

// How often the GUI thread went back to its event loop while `busy` held:
// each turn is a chance to repaint and take input. Waits up to two minutes.
int LoopTurnsWhile(const std::function<bool()>& busy) {
  int turns = 0;
  QTimer turn;
  QObject::connect(&turn, &QTimer::timeout, [&] {
    if (busy()) ++turns;
  });
  turn.start(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !busy(); }, 120000)) << "still busy after two minutes";
  return turns;
}

class LargeInstallationTest : public testsupport::ConsoleTest {
 protected:
  // The bytes read to build and initialise the main window and handle what it posted.
  long long StartReads() {
    const long long before = BytesRead();
    MakeSheet();
    QApplication::processEvents();
    return BytesRead() - before;
  }
};

// What start-up reads on the large installation is what it reads on an empty
// database and the accounts of the Users tree (about 3 MB): the Event Log's
// million rows (over 100 MB) stay unread but for today's last 200.
TEST_F(LargeInstallationTest, MainWindowOpensAsOnAnEmptyDatabaseAndStaysSmall) {
  StartReads();  // what the first window of a process loads once
  DestroySheet();
  const long long empty = StartReads();
  DestroySheet();
  testsupport::WriteLargeInstallation(db);
  const long long large = StartReads();
  const long rss = VmRssKiB();
  std::cout << "start-up read: empty database " << empty / 1024 << " KiB, large installation " << large / 1024
            << " KiB of a " << std::filesystem::file_size(db.DatabaseFile()) / (1024 * 1024) << " MiB database, "
            << "resident " << rss / 1024 << " MiB\n";
  EXPECT_LT(large - empty, 16 * 1024 * 1024);
  EXPECT_LT(rss, 100 * 1024);
}

// Searches, and the purge, on the large installation, with the window shown.
class LargeEventLogTest : public LargeInstallationTest {
 protected:
  void SetUp() override {
    testsupport::WriteLargeInstallation(db);
    MakeSheet();
    Sheet().show();
    Sheet().SetActivePage(4);
  }
  EventLog& Page() { return Sheet().EventLogPage(); }
  EventLogRows& List() { return Page().Rows(); }
  void SearchAction(const QString& action) {
    Page().SearchAction().setChecked(true);
    Page().ActionText().setText(action);
    Page().OnSearch();
  }
  // Every Info of the list against those of the query's rows in table order.
  void ExpectListShows(const std::string& where) {
    CDatabase database;
    database.OpenEx("DSN=Ostrane");
    OdbcStatement statement(database);
    statement.ExecuteDirect("SELECT [Info] FROM [Event Log] WHERE " + where + " ORDER BY [ID]");
    int row = 0;
    int wrong = 0;
    while (statement.Fetch()) {
      if (List().Text(row, EventLogRows::kInfo).toStdString() != statement.GetText(1).value_or("")) ++wrong;
      ++row;
    }
    EXPECT_EQ(List().rowCount(), row);
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(LargeEventLogTest, SearchFillsTheListWhileTheWindowAnswersAndANewSearchReplacesIt) {
  SearchAction("CONN");
  EXPECT_GT(LoopTurnsWhile([&] { return Page().Busy(); }), 1);
  ExpectListShows("[Action] = 'CONN'");

  // A second search while the first fills the list: only its own rows.
  SearchAction("CONN");
  ASSERT_TRUE(QTest::qWaitFor([&] { return List().rowCount() > 0; }, 10000));
  ASSERT_TRUE(Page().Busy());
  Page().SearchDomain().setChecked(true);
  Page().DomainText().setText("domain4.test");
  SearchAction("ERR");
  EXPECT_GT(LoopTurnsWhile([&] { return Page().Busy(); }), 1);
  ExpectListShows("[Action] = 'ERR' AND [Domain] = 'domain4.test'");
  EXPECT_GT(List().rowCount(), 0);
}

TEST_F(LargeEventLogTest, PurgeOfHalfTheRowsLeavesTheWindowAnsweringAndKeepsTheNewerOnes) {
  ManualClock clock;
  ScopedClock useClock(clock);
  const std::string boundary = FormatDbDate(static_cast<std::time_t>(clock.Time()) - 15 * 86400);
  const std::string kept = QueryText("SELECT COUNT(*) FROM [Event Log] WHERE [Date] >= '" + boundary + "'");
  Page().DaysText().setText("15");
  ui.AnswerMessageBox(gui::IDYES);
  Page().OnPurge();
  EXPECT_FALSE(Page().PurgeButton().isEnabled());
  EXPECT_GT(LoopTurnsWhile([&] { return Page().Busy(); }), 1);
  EXPECT_TRUE(Page().PurgeButton().isEnabled());
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM [Event Log]"), kept);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM [Event Log] WHERE [Date] < '" + boundary + "'"), "0");
  EXPECT_GT(std::stol(kept), testsupport::kLargeEventRows / 3);
}

}  // namespace
}  // namespace ostrane::console
