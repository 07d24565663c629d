// Large lists: rows packed in blocks, and log files loaded off the GUI thread
// in batches, cancelled by a new load, Erase or the list's end.

#include "platform/gui/CapturedOutputList.h"
#include "platform/gui/LoadTesting.h"
#include "platform/gui/PackedRows.h"
#include "platform/gui/ScriptedUi.h"

#include "testing/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace ostrane::gui {
namespace {

// Each text goes to the front and to the back of one list, and to the back of a second list that
// is then spliced onto its end. expected copies every step, so row i must match expected[i] in
// both columns.
TEST(PackedRowsTest, KeepsEveryTextWhateverItsLengthAtBothEndsAndAcrossSplices) {
  // The lengths include an empty text and one a byte longer than PackedRows::kBlockSize, so a
  // single text can be larger than a whole block.
  const std::string lengths[] = {"", std::string(127, 'a'), std::string(128, 'b'), std::string(20000, 'c'),
                                 std::string(PackedRows::kBlockSize + 1, 'd')};
  PackedRows rows(2);
  PackedRows elsewhere(2);
  std::vector<std::pair<std::string, std::string>> expected;
  for (const std::string& text : lengths) {
    rows.Prepend({"front", text});
    expected.insert(expected.begin(), {"front", text});
    rows.Append({text, "back"});
    expected.push_back({text, "back"});
    elsewhere.Append({"spliced", text});
  }
  // Splice moves every row of elsewhere to the end of rows and leaves elsewhere empty, which the
  // next check requires.
  rows.Splice(std::move(elsewhere));
  for (const std::string& text : lengths) expected.push_back({"spliced", text});
  EXPECT_TRUE(elsewhere.Empty());
  // The block being filled before the splice goes on taking rows.
  rows.Prepend({"newest", "x"});
  expected.insert(expected.begin(), {"newest", "x"});
  rows.Append({"last", "y"});
  expected.push_back({"last", "y"});

  ASSERT_EQ(rows.Size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows.Text(i, 0), expected[i].first) << i;
    EXPECT_EQ(rows.Text(i, 1), expected[i].second) << i;
  }
  rows.Clear();
  EXPECT_TRUE(rows.Empty());
}

// Each test gets a fresh temporary directory holding a kRows-line file in the TAB-separated,
// CRLF-ended layout the list loads. The destructor checks that every reading thread has ended, so
// a load still running at the end of a test fails that test.
class LogFileLoadTest : public ::testing::Test {
 protected:
  // A file of several blocks, so that it loads in several batches.
  static constexpr int kRows = 50000;
  static std::string RowText(int i) { return "row " + std::to_string(i) + std::string(80, '.'); }

  LogFileLoadTest() {
    std::ofstream out(large_, std::ios::binary);
    // Row i has time t<i>, pid i % 1000 and RowText(i). For example, row 1234 is t1234, 234, then
    // "row 1234" followed by 80 dots.
    for (int i = 0; i < kRows; ++i) out << "t" << i << "\t" << i % 1000 << "\t" << RowText(i) << "\r\n";
  }
  ~LogFileLoadTest() override { EXPECT_TRUE(WaitForReadingThreads()); }

  static QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

  // Starts loading the large file into `list` and runs `action` when its
  // first rows show.
  void WhenLargeLoadShows(CapturedOutputList& list, std::function<void()> action) {
    EXPECT_TRUE(WhenLoadShowsRows(list, [&] { list.StartLoad(Q(large_)); }, std::move(action)));
  }

  ostrane::testing::ScopedTempDir dir_;
  const std::filesystem::path large_ = dir_.path() / "large.tolm";
  ScriptedUi ui_;
};

// A zero-interval timer counts event-loop turns only while the list holds some but not all rows. A
// count above zero shows the GUI thread kept running during the load.
TEST_F(LogFileLoadTest, LargeFileFillsTheListInBatchesWhileTheEventLoopRuns) {
  CapturedOutputList list;
  list.AddOutputRow(1, "captured before");
  int batches = 0;
  int ticksWhileLoading = 0;
  // The row captured before was added before this connect, so every insertion counted here is a
  // batch of the load.
  QObject::connect(&list.Model(), &QAbstractItemModel::rowsInserted, [&] { ++batches; });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (list.RowCount() > 0 && list.RowCount() < kRows) ++ticksWhileLoading;
  });
  tick.start(0);
  QSignalSpy started(&list, &CapturedOutputList::loadStarted);
  QSignalSpy finished(&list, &CapturedOutputList::loadFinished);

  list.StartLoad(Q(large_));
  EXPECT_EQ(list.RowCount(), 1);   // nothing changes before the file opened
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).value<CapturedOutputList::LoadOutcome>(), CapturedOutputList::LoadOutcome::Loaded);
  EXPECT_GT(batches, 2);
  EXPECT_GT(ticksWhileLoading, 0);
  EXPECT_FALSE(list.Loading());

  const auto rows = list.Rows();
  // The load replaced the row captured before: exactly kRows rows remain, in file order.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
  for (int i = 0; i < kRows; ++i) {
    const OutputRow expected{"t" + std::to_string(i), std::to_string(i % 1000), RowText(i)};
    ASSERT_EQ(rows[static_cast<std::size_t>(i)], expected) << i;
  }
  // Rows captured after a load go on top of it.
  list.AddOutputRow(2, "captured after");
  EXPECT_EQ(list.Rows().front().text, "captured after");
  EXPECT_EQ(list.Rows().back().text, RowText(kRows - 1));
  EXPECT_TRUE(ui_.Calls().empty());
}

// Three cancellations in turn. A second StartLoad replaces the first, so only the small file's
// rows remain. AskAndErase, answered with IDYES, ends the load without a second loadFinished.
// Deleting the list mid-load must still let its reading thread end.
TEST_F(LogFileLoadTest, ANewLoadEraseOrTheListsEndCancelsTheLoadRunning) {
  const auto small = dir_.path() / "small.tolm";
  std::ofstream(small, std::ios::binary) << "t1\t  1\tfirst\r\nt2\t  2\tsecond\r\n";
  CapturedOutputList list;
  QSignalSpy finished(&list, &CapturedOutputList::loadFinished);

  WhenLargeLoadShows(list, [&] { list.StartLoad(Q(small)); });
  ASSERT_TRUE(finished.wait(20000));
  ASSERT_TRUE(WaitForReadingThreads());
  EXPECT_EQ(list.Rows(), (std::vector<OutputRow>{{"t1", "  1", "first"}, {"t2", "  2", "second"}}));
  // A single loadFinished for two loads: the replaced large load reports none.
  EXPECT_EQ(finished.count(), 1);

  WhenLargeLoadShows(list, [&] {
    ui_.AnswerMessageBox(IDYES);
    EXPECT_TRUE(list.AskAndErase());
    list.AddOutputRow(3, "captured after the erase");
  });
  EXPECT_FALSE(list.Loading());
  ASSERT_TRUE(WaitForReadingThreads());
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.Rows()[0].text, "captured after the erase");
  // Still one: the load ended by the erase added no loadFinished.
  EXPECT_EQ(finished.count(), 1);

  auto* going = new CapturedOutputList;
  // deleteLater destroys the list once control returns to the event loop, while its load runs. The
  // wait after it checks that the reading thread did not outlive the list.
  WhenLargeLoadShows(*going, [&] { going->deleteLater(); });
  ASSERT_TRUE(WaitForReadingThreads());
}

}  // namespace
}  // namespace ostrane::gui
