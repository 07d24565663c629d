/*
 * Tests of the event log page of the mail sheet. Each test seeds [Event Log] or [System] rows
 * through the fixture's database, builds the sheet, then drives the page's handlers, checkboxes
 * and text fields directly and reads back the row model and the tables. A manual clock fixed at a
 * local noon decides what "today" and a purge's age mean. Searches and deletes finish in the
 * background, so a test waits until the page is no longer busy before checking. Message boxes are
 * answered in advance through the fixture's ui, which also records their texts and flags.
 */
#include "console/EventLogPage.h"
#include "console/EventLogRows.h"
#include "console/MailSheet.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/gui/LocaleTime.h"
#include "platform/loop/Clock.h"
#include "records/DateText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <cstdint>

namespace ostrane::console {
namespace {

// Seconds since 1970 of a local date and time, "YYYY-MM-DD HH:MM:SS".
std::int32_t LocalTime(const char* text) { return static_cast<std::int32_t>(ParseDbDate(text).value()); }

// The column `column` of every row of the list, top first.
QStringList Column(const EventLogRows& rows, int column) {
  QStringList cells;
  // The cells come from the model's Text, so they are the shown texts, with dates already
  // formatted for the locale.
  for (int i = 0; i < rows.rowCount(); ++i) cells << rows.Text(i, column);
  return cells;
}

// The clock member is set in the constructor, before any test makes a sheet, so the page reads the
// fixed time from its first query.
class EventLogTest : public testsupport::ConsoleTest {
 protected:
  EventLogTest() {
    clock.SetTime(LocalTime("2026-03-15 12:00:00"));
  }

  void AddRow(const std::string& domain, const std::string& ip, const std::string& action, const std::string& date,
              const std::string& info) {
    // Each value goes into the statement between single quotes as given, so a caller writes a
    // quote inside a value doubled, as the o''brien.test row does.
    db.RunScript("INSERT INTO [Event Log] ([Domain], [IP], [Action], [Date], [Info]) VALUES ('" + domain + "', '" +
                 ip + "', '" + action + "', '" + date + "', '" + info + "');");
  }
  // 500 rows of one day, "row 1" to "row 500" in table order.
  void AddFiveHundredRows() {
    // All 500 rows share one date that is not the clock's day, so a freshly made sheet lists none
    // of them; i % 2 alternates two addresses.
    db.RunScript(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO [Event Log] ([Domain], [IP], [Action], [Date], [Info]) "
        "SELECT 'example.test', '10.0.0.' || (i % 2), 'CONN', '2026-01-02 10:00:00', 'row ' || i FROM n;");
  }

  EventLog& Page() { return Sheet().EventLogPage(); }
  EventLogRows& List() { return Page().Rows(); }
  QStringList Infos() { return Column(List(), EventLogRows::kInfo); }
  // A search, or a delete and the refresh after it, has finished.
  void WaitDone() { ASSERT_TRUE(QTest::qWaitFor([&] { return !Page().Busy(); }, 10000)); }
  // OnSearch returns before the search ends, so the wait is what makes the list safe to read.
  void Search() {
    Page().OnSearch();
    WaitDone();
  }
  // The default condition "1" counts every row of the log.
  long long Rows(const std::string& where = "1") {
    return std::stoll(QueryText("SELECT COUNT(*) FROM [Event Log] WHERE " + where));
  }

  // Declared before useClock, so the clock is built before the scope that installs it and outlives
  // it at destruction.
  ManualClock clock;
  ScopedClock useClock{clock};
};

TEST_F(EventLogTest, RefreshShowsTheLast200OldestFirstAndASearchShowsAllItMatches) {
  AddFiveHundredRows();
  MakeSheet();
  EXPECT_EQ(List().rowCount(), 0);   // none of them is today's

  // The refresh asks first; this queued yes is the answer to that question.
  ui.AnswerMessageBox(gui::IDYES);
  Page().OnRefresh();
  EXPECT_EQ(ui.MessageTexts().last(),
            "A refresh will view all current logs in the Database. This may take a few seconds to minutes. Are you "
            "sure you wish to proceed?");
  const QStringList shown = Infos();
  ASSERT_EQ(shown.size(), EventLog::kShownRows);
  // Only the newest kShownRows rows are kept, oldest first: with 500 rows and 200 shown, the first
  // is row 500 - 200 + 1 = 301.
  EXPECT_EQ(shown.first(), "row 301");
  EXPECT_EQ(shown.last(), "row 500");

  // Answering no leaves the list as the Clear left it, empty.
  ui.AnswerMessageBox(gui::IDNO);
  List().Clear();
  Page().OnRefresh();
  EXPECT_EQ(List().rowCount(), 0);

  // A search is not cut to kShownRows: all 500 matching rows come back, in table order.
  Page().SearchDomain().setChecked(true);
  Page().DomainText().setText("example.test");
  Search();
  ASSERT_EQ(List().rowCount(), 500);
  EXPECT_EQ(Infos().first(), "row 1");   // a search shows Info as Today does
  EXPECT_EQ(Infos().last(), "row 500");
  EXPECT_EQ(List().Text(0, EventLogRows::kDate),
            gui::FormatLocaleDateTime(LocalTime("2026-01-02 10:00:00")));
}

TEST_F(EventLogTest, TodayAndADateSearchTakeExactlyTheStoredDay) {
  // One row on each side of the clock's day and one at each of its ends, so only the inner two
  // count as today.
  AddRow("a.test", "10.0.0.1", "CONN", "2026-03-14 23:59:59", "day before");
  AddRow("a.test", "10.0.0.1", "CONN", "2026-03-15 00:00:00", "first second");
  AddRow("a.test", "10.0.0.1", "CONN", "2026-03-15 23:59:59", "last second");
  AddRow("a.test", "10.0.0.1", "CONN", "2026-03-16 00:00:00", "day after");
  MakeSheet();
  EXPECT_EQ(Infos(), (QStringList{"first second", "last second"}));
  EXPECT_EQ(List().Text(1, EventLogRows::kDate), gui::FormatLocaleDateTime(LocalTime("2026-03-15 23:59:59")));
  // The date and time are not cut: the column is as wide as its text.
  const QTreeView& view = Page().List();
  // The date column must be wider than the advance of its longest shown text.
  EXPECT_GT(view.columnWidth(EventLogRows::kDate),
            view.fontMetrics().horizontalAdvance(List().Text(1, EventLogRows::kDate)));

  List().Clear();
  Page().OnToday();
  EXPECT_EQ(List().rowCount(), 2);

  Page().SearchDate().setChecked(true);
  // Month/day/year is accepted without leading zeros and also zero-padded with a trailing space;
  // both must find only the row of the day before.
  for (const char* text : {"3/14/2026", "03/14/2026 "}) {
    Page().DateText().setText(text);
    Search();
    EXPECT_EQ(Column(List(), 3),
              QStringList{gui::FormatLocaleDateTime(LocalTime("2026-03-14 23:59:59"))}) << text;
  }
}

// A long search result whose longest address is far from both its ends (the
// rows a shown view looks at to size a column) still shows that address whole.
TEST_F(EventLogTest, TheIpAddressColumnFitsTheLongestAddressOfTheWholeResult) {
  const std::string longest = "2001:db8:85a3:8d3:1319:8a2e:370:7348";
  // Row 5000 of 9000 holds the one long address, far from both ends of the result, and lands at
  // model row 4999.
  db.RunScript(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
      "INSERT INTO [Event Log] ([Domain], [IP], [Action], [Date], [Info]) "
      "SELECT 'example.test', CASE WHEN i = 5000 THEN '" + longest + "' ELSE '1.2.3.' || (i % 10) END, "
      "'CONN', '2026-01-02 10:00:00', 'row ' || i FROM n;");
  MakeSheet();
  // The sheet is shown and page 4 made active, so the view sizes its columns as a visible one
  // does.
  Sheet().show();
  Sheet().SetActivePage(4);
  Page().SearchAction().setChecked(true);
  Page().ActionText().setText("CONN");
  Search();
  ASSERT_EQ(List().Text(4999, EventLogRows::kIp).toStdString(), longest);
  const QTreeView& view = Page().List();
  EXPECT_GT(view.columnWidth(EventLogRows::kIp), view.fontMetrics().horizontalAdvance(QString::fromStdString(longest)));
}

TEST_F(EventLogTest, SearchesMatchTheirTextsExactlyAndRefuseWhatTheyCannotAsk) {
  AddRow("o''brien.test", "10.0.0.1", "CONN", "2026-03-01 10:00:00", "quoted");
  AddRow("obrien.test", "10.0.0.1", "DISC", "2026-03-01 10:00:01", "plain");
  AddRow("obrien.test", "10.0.0.2", "CONN", "2026-03-01 10:00:02", "other address");
  MakeSheet();
  // Each call sets all four search boxes, runs the search, and returns columns 0, 1 and 2 of every
  // row joined in that order.
  auto search = [&](bool domain, bool ip, bool action) {
    Page().SearchDomain().setChecked(domain);
    Page().SearchIp().setChecked(ip);
    Page().SearchAction().setChecked(action);
    Page().SearchDate().setChecked(false);
    Search();
    return Column(List(), 0) + Column(List(), 1) + Column(List(), 2);
  };
  Page().DomainText().setText("o'brien.test");
  Page().IpText().setText("10.0.0.1");
  Page().ActionText().setText("CONN");
  // The stored value was written as 'o''brien.test' in SQL, so it holds one quote and matches the
  // typed o'brien.test.
  EXPECT_EQ(search(true, false, false), (QStringList{"o'brien.test", "10.0.0.1", "CONN"}));
  EXPECT_EQ(search(false, true, true), (QStringList{"o'brien.test", "10.0.0.1", "CONN"}));
  Page().IpText().setText("10.0.0.2");
  EXPECT_EQ(search(false, true, false), (QStringList{"obrien.test", "10.0.0.2", "CONN"}));
  // Text shaped as a SQL condition is taken as an address like any other and matches nothing.
  Page().IpText().setText("' or '1' = '1");
  EXPECT_EQ(search(false, true, false), QStringList{});

  // Nothing ticked, or a date that is none: a message, the list left as it was.
  Page().DomainText().setText("obrien.test");
  // Two obrien.test rows; the searches below must leave exactly these on the list.
  search(true, false, false);
  ASSERT_EQ(List().rowCount(), 2);
  ui.AnswerMessageBox(gui::IDOK);
  // Nothing ticked gives the first message; then five dates that cannot be read give five more,
  // six in all.
  search(false, false, false);
  Page().SearchDate().setChecked(true);
  for (const char* date : {"2/30/2026", "13/1/2026", "3/1/26", "tomorrow", "3/1/2026; drop"}) {
    ui.AnswerMessageBox(gui::IDOK);
    Page().DateText().setText(date);
    Search();
  }
  EXPECT_EQ(List().rowCount(), 2);
  const QStringList messages = ui.MessageTexts();
  ASSERT_EQ(messages.size(), 6);
  EXPECT_EQ(messages[0], "No fields defined to Query off of. Please define your query in the Search Group.");
  for (int i = 1; i < 6; ++i) EXPECT_EQ(messages[i], "Please enter the date as month/day/year, for example 12/31/2026.");
}

TEST_F(EventLogTest, PurgeDeletesOnlyRowsOlderThanTheDaysAfterAsking) {
  // With the clock at noon and 3 days, the cut is noon three days earlier: the row one second
  // before it goes, the row at it stays.
  AddRow("a.test", "", "CONN", "2026-01-01 00:00:00", "old");
  AddRow("a.test", "", "CONN", "2026-03-12 11:59:59", "just older");
  AddRow("a.test", "", "CONN", "2026-03-12 12:00:00", "at the boundary");
  AddRow("a.test", "", "CONN", "2026-03-15 11:00:00", "today");
  MakeSheet();
  EXPECT_FALSE(Page().PurgeButton().isEnabled());
  // The x is dropped as it is typed, and the button turns on once the field holds a number.
  QTest::keyClicks(&Page().DaysText(), "3x");
  EXPECT_EQ(Page().DaysText().text(), "3");   // digits only
  EXPECT_TRUE(Page().PurgeButton().isEnabled());

  // Answering no deletes nothing, so all four rows remain.
  ui.AnswerMessageBox(gui::IDNO);
  Page().OnPurge();
  EXPECT_EQ(Rows(), 4);

  ui.AnswerMessageBox(gui::IDYES);
  Page().OnPurge();
  WaitDone();
  EXPECT_EQ(ui.Calls().back().flags, gui::MB_YESNO | gui::MB_ICONQUESTION);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Rows("[Info] IN ('at the boundary', 'today')"), 2);
  // After the delete the list is refreshed and shows only today's row.
  EXPECT_EQ(Infos(), QStringList{"today"});

  Page().DaysText().clear();
  EXPECT_FALSE(Page().PurgeButton().isEnabled());
}

TEST_F(EventLogTest, PurgeAllEmptiesTheLogAndTheListAfterThePause) {
  AddRow("a.test", "", "CONN", "2026-03-15 10:00:00", "today");
  MakeSheet();
  ASSERT_EQ(List().rowCount(), 1);
  ui.AnswerMessageBox(gui::IDYES);
  // The warning is asked first, and the list empties only after the delete and a pause, hence the
  // wait of up to five seconds.
  Page().OnPurgeAll();
  EXPECT_EQ(ui.MessageTexts().last(),
            "WARNING: You are about to delete your entire Event Log. Are you sure you wish to proceed??");
  WaitDone();
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return List().rowCount() == 0; }, 5000));
}

TEST_F(EventLogTest, SwitchesAreSavedAtCloseWithoutTouchingOtherSystemColumns) {
  // Seven switches are seeded with alternating values; the loop below flips six of them and leaves
  // LogESMTP as it was.
  db.RunScript("UPDATE [System] SET [LogConnect] = 1, [LogDisconnect] = 0, [LogErrors] = 1, [LogDataTransfer] = 0, "
               "[LogSMTP] = 1, [LogPOP3] = 0, [LogESMTP] = 1;");
  MakeSheet();
  EXPECT_TRUE(Page().LogConnect().isChecked());
  EXPECT_FALSE(Page().LogDisconnect().isChecked());
  EXPECT_TRUE(Page().LogSmtp().isChecked());
  for (QCheckBox* box : {&Page().LogConnect(), &Page().LogDisconnect(), &Page().LogErrors(),
                         &Page().LogDataTransfer(), &Page().LogSmtp(), &Page().LogPop3()}) {
    box->setChecked(!box->isChecked());
  }
  // Another writer changes unrelated columns while the sheet is open; the save at close must keep
  // them.
  db.RunScript("UPDATE [System] SET [Host] = 'changed.meanwhile', [Tray] = 1;");
  EXPECT_EQ(QueryText("SELECT [LogConnect] FROM [System]"), "1");   // nothing written before the close
  DestroySheet();
  // Flipping 1010101 in its first six places gives 010101, then ESMTP's 1, Tray's 1 and the new
  // Host.
  EXPECT_EQ(QueryText("SELECT [LogConnect] || [LogDisconnect] || [LogErrors] || [LogDataTransfer] || [LogSMTP] || "
                      "[LogPOP3] || [LogESMTP] || [Tray] || [Host] FROM [System]"),
            "0101011" "1" "changed.meanwhile");
}

TEST_F(EventLogTest, SwitchesAreSavedIntoANewSystemRowWhenThereIsNone) {
  // One switch on, and all six off: the row is added either way.
  for (const bool pop3 : {true, false}) {
    db.RunScript("DELETE FROM [System];");
    MakeSheet();
    Page().LogPop3().setChecked(pop3);
    DestroySheet();
    // The result is the row count, then LogPOP3, then LogConnect: one row with POP3 on gives
    // "110", with it off "100".
    EXPECT_EQ(QueryText("SELECT COUNT(*) || [LogPOP3] || [LogConnect] FROM [System]"), pop3 ? "110" : "100");
  }
}

}  // namespace
}  // namespace ostrane::console
