// The console on a large installation (20,000 accounts, 1,000,000 Event Log
// rows): the main window opens about as quickly as on an empty database and
// holds what is on screen, not the tables behind it; an Event Log search or
// purge over that table never stops the window from answering.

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
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

namespace ostrane::console {
namespace {

using namespace std::chrono_literals;

// Resident memory of this process, in KiB.
long VmRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// The longest time between two firings of a 10 ms timer on the GUI thread
// while `busy` holds, in milliseconds.
long LongestGap(const std::function<bool()>& busy, std::chrono::seconds limit) {
  QElapsedTimer since;
  since.start();
  long longest = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<long>(since.restart()));
  });
  ticks.start(10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !busy(); }, static_cast<int>(std::chrono::milliseconds(limit).count())));
  longest = std::max(longest, static_cast<long>(since.elapsed()));
  return longest;
}

class LargeInstallationTest : public testsupport::ConsoleTest {
 protected:
  // The time to build and initialise the main window and handle what it posted.
  std::chrono::milliseconds TimedStart() {
    const auto start = std::chrono::steady_clock::now();
    MakeSheet();
    QApplication::processEvents();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
};

TEST_F(LargeInstallationTest, MainWindowOpensAsOnAnEmptyDatabaseAndStaysSmall) {
  TimedStart();  // what the first window of a process loads once
  DestroySheet();
  const auto empty = TimedStart();
  DestroySheet();
  testsupport::WriteLargeInstallation(db);
  const auto large = TimedStart();
  const long rss = VmRssKiB();
  std::cout << "start-up: empty database " << empty.count() << " ms, large installation " << large.count()
            << " ms, resident " << rss / 1024 << " MB\n";
  EXPECT_LT(large, empty + 500ms);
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
  const long gap = LongestGap([&] { return Page().Busy(); }, std::chrono::seconds(120));
  std::cout << "search of " << List().rowCount() << " rows: longest pause of the GUI thread " << gap
            << " ms, resident " << VmRssKiB() / 1024 << " MB\n";
  EXPECT_LT(gap, 250);
  ExpectListShows("[Action] = 'CONN'");

  // A second search while the first fills the list: only its own rows.
  SearchAction("CONN");
  ASSERT_TRUE(QTest::qWaitFor([&] { return List().rowCount() > 0; }, 10000));
  ASSERT_TRUE(Page().Busy());
  Page().SearchDomain().setChecked(true);
  Page().DomainText().setText("domain4.test");
  SearchAction("ERR");
  EXPECT_LT(LongestGap([&] { return Page().Busy(); }, std::chrono::seconds(120)), 250);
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
  const long gap = LongestGap([&] { return Page().Busy(); }, std::chrono::seconds(120));
  std::cout << "purge: longest pause of the GUI thread " << gap << " ms\n";
  EXPECT_LT(gap, 250);
  EXPECT_TRUE(Page().PurgeButton().isEnabled());
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM [Event Log]"), kept);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM [Event Log] WHERE [Date] < '" + boundary + "'"), "0");
  EXPECT_GT(std::stol(kept), testsupport::kLargeEventRows / 3);
}

}  // namespace
}  // namespace ostrane::console
