/*
 * Tests the TAB-separated log file a CapturedOutputList saves and loads: one row per line as time,
 * pid and text, ended by CRLF. A load runs off the GUI thread until loadFinished reports its
 * outcome, and the Load helper waits for that signal. ScriptedUi records every message box and
 * file picker, so each test queues one answer per box it expects. LogLineReader's line splitting
 * is tested at the end.
 */
#include "platform/gui/CapturedOutputList.h"
#include "platform/gui/LogLineReader.h"
#include "platform/gui/ScriptedUi.h"
#include "platform/gui/TolmLogFile.h"

#include "testing/TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace ostrane::gui {
namespace {

// Returns the bytes unchanged. A file that cannot be opened yields a marker text that no expected
// content equals.
std::string ReadBytes(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return "(unreadable)";
  return file.readAll().toStdString();
}

// Binary mode writes the bytes without any newline translation.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class TolmLogFileTest : public ::testing::Test {
 protected:
  QString PathOf(const char* name) const { return QString::fromStdString((dir_.path() / name).string()); }

  // Loads `path` into the list and waits until the load ends; true when the
  // whole file loaded.
  bool Load(const QString& path) {
    // The spy is created before StartLoad so that a finish signalled right away is not missed.
    QSignalSpy finished(&list_, &CapturedOutputList::loadFinished);
    list_.StartLoad(path);
    if (!finished.wait(20000)) {
      ADD_FAILURE() << "the load of " << path.toStdString() << " did not end";
      return false;
    }
    // Only the Loaded outcome counts; a load stopped by a malformed line or a failed open returns
    // false.
    return finished.at(0).at(0).value<CapturedOutputList::LoadOutcome>() == CapturedOutputList::LoadOutcome::Loaded;
  }

  ostrane::testing::ScopedTempDir dir_;
  ScriptedUi ui_;
  CapturedOutputList list_;
};

TEST_F(TolmLogFileTest, RowsLoadBackExactlyAsSavedWhateverTheirLength) {
  std::string tabbed;
  for (int i = 0; i < 1000; ++i) tabbed += "ab\tc";
  const std::vector<OutputRow> rows{
      {"Sat Dec 12 19:04:35 2026", "  7", tabbed},               // 4000 characters with tabs
      {"Sat Dec 12 19:04:36 2026", "12345", std::string(4091, 'x')},   // the longest captured text
      {"Sat Dec 12 19:04:37 2026", "  1", ""},
  };
  list_.SetRows(rows);
  const QString path = PathOf("round.tolm");
  ASSERT_TRUE(list_.SaveTo(path));
  // The first 33 bytes are the 24-byte time, a TAB, the 3-byte pid, a TAB and the first 4 bytes of
  // the text, so TABs inside a text are written as they are.
  EXPECT_EQ(ReadBytes(path.toStdString()).substr(0, 33), "Sat Dec 12 19:04:35 2026\t  7\tab\tc");

  list_.SetRows({});
  ASSERT_TRUE(Load(path));
  // The text's thousand TABs come back inside the text cell, so only the first two TABs of a line
  // separate cells.
  EXPECT_EQ(list_.Rows(), rows);
  EXPECT_TRUE(ui_.Calls().empty());
}

// Cells are bytes: a file loaded and saved again keeps every byte, whatever
// its encoding, wherever the format lets a TAB or CR stand.
TEST_F(TolmLogFileTest, FileLoadedAndSavedAgainKeepsItsBytes) {
  const char* const cases[] = {
      "Sun Dec 13 2026\t 12\tplain\r\n",
      "Sun Dec 13 2026\t 12\tUTF-8 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\r\n",
      "Sun Dec 13 2026\t 12\tnot UTF-8: \xff\xfe, a cut \xe2\x82 and a lone \x80\r\n",
      "\xe9t\xe9\t\xff\t\xfe\r\nt\t 2\t\r\n",   // in every cell; an empty text
      "t\t 1\ttabs\tin\tthe text\r\n",
      "t\rime\t\rpid\tcontrol \x01\x1b[0m\x7f\r\n",   // a CR inside the time and pid
  };
  const QString loaded = PathOf("loaded.tolm");
  const QString saved = PathOf("saved.tolm");
  for (const char* content : cases) {
    // PrintToString shows the non-UTF-8 bytes escaped in a failure message.
    SCOPED_TRACE(::testing::PrintToString(std::string(content)));
    WriteBytes(loaded.toStdString(), content);
    ASSERT_TRUE(Load(loaded));
    ASSERT_TRUE(list_.SaveTo(saved));
    EXPECT_EQ(ReadBytes(saved.toStdString()), content);
  }
  EXPECT_TRUE(ui_.Calls().empty());
}

TEST_F(TolmLogFileTest, SaveReplacesTheWholeFormerContent) {
  const QString path = PathOf("log.tolm");
  list_.SetRows({{"t1", "  1", "a much longer first row than the one saved later"}, {"t2", "  2", "b"}});
  ASSERT_TRUE(list_.SaveTo(path));
  list_.SetRows({{"t3", "  3", "c"}});
  ASSERT_TRUE(list_.SaveTo(path));
  // The second save is shorter than the first, yet the file holds only it: no tail of the former
  // content is left.
  EXPECT_EQ(ReadBytes(path.toStdString()), "t3\t  3\tc\r\n");

  list_.SetRows({});
  ASSERT_TRUE(list_.SaveTo(path));
  // An empty list saves as an empty file. Loading that file succeeds and empties the list that
  // held t4.
  EXPECT_EQ(ReadBytes(path.toStdString()), "");
  list_.SetRows({{"t4", "  4", "d"}});
  ASSERT_TRUE(Load(path));
  EXPECT_EQ(list_.RowCount(), 0);
}

TEST_F(TolmLogFileTest, LoadTakesALastLineWithoutLineEnd) {
  const QString path = PathOf("short.tolm");
  WriteBytes(path.toStdString(), "t1\t  1\tfirst\r\nt2\t  2\tlast");
  ASSERT_TRUE(Load(path));
  // The last line has no CRLF and still becomes a row.
  EXPECT_EQ(list_.Rows(), (std::vector<OutputRow>{{"t1", "  1", "first"}, {"t2", "  2", "last"}}));
}

// A line with one TAB that ended in LF is a row with an empty text; without
// its line end it is malformed, as are a line without TAB and an empty line.
TEST_F(TolmLogFileTest, OneTabLinesLoadOnlyWithTheirLineEnd) {
  const struct {
    const char* content;
    bool loaded;
    std::vector<OutputRow> rows;
  } cases[] = {
      {"t1\t  1\r\nt2\t  2\tlast\r\n", true, {{"t1", "  1", ""}, {"t2", "  2", "last"}}},
      {"t1\t  1\nt2\t  2\tlast", true, {{"t1", "  1", ""}, {"t2", "  2", "last"}}},
      {"t1\t  1\tfirst\r\nt2\t  2", false, {{"t1", "  1", "first"}}},
      {"t1\t  1\tfirst\r\n\r\nt3\t  3\tnever\r\n", false, {{"t1", "  1", "first"}}},
  };
  // Cases 1 and 2: a one-TAB line ended by CRLF or LF is a row with an empty text. Case 3: the
  // same line at the end with no line end fails the load after the first row. Case 4: an empty
  // line fails it too, so the row after it never loads.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const QString path = PathOf("one-tab.tolm");
    WriteBytes(path.toStdString(), c.content);
    // Only a failing load shows a box, so an answer is queued just for those cases.
    if (!c.loaded) ui_.AnswerMessageBox(IDOK);
    EXPECT_EQ(Load(path), c.loaded);
    EXPECT_EQ(list_.Rows(), c.rows);
  }
}

TEST_F(TolmLogFileTest, MalformedLineStopsTheLoadKeepingTheRowsBeforeIt) {
  const QString path = PathOf("bad.tolm");
  WriteBytes(path.toStdString(), "t1\t  1\tfirst\r\nt2 without tabs\r\nt3\t  3\tnever\r\n");
  ui_.AnswerMessageBox(IDOK);
  EXPECT_FALSE(Load(path));
  EXPECT_EQ(list_.Rows(), (std::vector<OutputRow>{{"t1", "  1", "first"}}));
  ASSERT_EQ(ui_.MessageTexts(), QStringList{"Error parsing Log file."});
  EXPECT_EQ(ui_.Calls()[0].flags, MB_OK | MB_ICONSTOP);
}

TEST_F(TolmLogFileTest, FailuresAreReportedAndAFailedOpenChangesNothing) {
  const std::vector<OutputRow> rows{{"t1", "  1", "kept"}};
  list_.SetRows(rows);
  ui_.AnswerMessageBox(IDOK);
  ui_.AnswerMessageBox(IDOK);
  ui_.AnswerMessageBox(IDOK);

  // A file that does not open leaves the former rows in place.
  EXPECT_FALSE(Load(PathOf("missing.tolm")));
  EXPECT_EQ(list_.Rows(), rows);
  EXPECT_FALSE(list_.SaveTo("/dev/full"));   // a device is neither written into nor replaced
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  EXPECT_FALSE(list_.SaveTo(PathOf("no-such-dir/log.tolm")));
  // Three failures use the three queued answers, in the order they happened.
  EXPECT_EQ(ui_.MessageTexts(), (QStringList{"Could not open the log file.", "Could open file for writing.",
                                             "Could open file for writing."}));
}

// The time and the pid are never cut: their columns are as wide as their texts.
TEST_F(TolmLogFileTest, TimeAndPidColumnsAreAsWideAsTheirTexts) {
  // A seven-digit pid and a long time text are added both by capture and by SetRows. The loop
  // checks that each column is strictly wider than the text of every row.
  list_.AddOutputRow(4194303, "a line");
  list_.SetRows({{"Wednesday, 30 September 2026 23:59:59", "4194304", "loaded"}});
  list_.AddOutputRow(7, "short");
  for (const OutputRow& row : list_.Rows()) {
    EXPECT_GT(list_.columnWidth(0), list_.fontMetrics().horizontalAdvance(QString::fromStdString(row.time))) << row.time;
    EXPECT_GT(list_.columnWidth(1), list_.fontMetrics().horizontalAdvance(QString::fromStdString(row.pid))) << row.pid;
  }
}

TEST_F(TolmLogFileTest, ExtensionIsAddedOnlyToANameWithoutOne) {
  // A suffix is added only when the file name itself has none; as the last case shows, a dot in a
  // directory name does not count.
  const std::pair<QString, QString> cases[] = {
      {"/tmp/log", "/tmp/log.tolm"},
      {"/tmp/log.tolm", "/tmp/log.tolm"},
      {"/tmp/log.txt", "/tmp/log.txt"},
      {"/tmp/dir.d/log", "/tmp/dir.d/log.tolm"},
  };
  for (const auto& [chosen, used] : cases) EXPECT_EQ(TolmLogFile::WithExtension(chosen), used) << chosen.toStdString();

  ui_.AnswerFile(PathOf("new-name"));
  // With false as its second argument, Choose shows a save picker, and the chosen name gets the
  // extension.
  EXPECT_EQ(TolmLogFile::Choose(nullptr, false, "Stats Log"), PathOf("new-name.tolm"));
  ASSERT_EQ(ui_.Calls().size(), 1u);
  EXPECT_EQ(ui_.Calls()[0].flags, 0u);   // a save picker: a new name is accepted
  // The filter item is the given caption followed by the pattern in brackets.
  EXPECT_EQ(ui_.Calls()[0].items.value(0), "Stats Log (*.tolm)");
  ui_.AnswerFile(std::nullopt);
  // A cancelled picker gives nullopt, not an empty name.
  EXPECT_EQ(TolmLogFile::Choose(nullptr, true, "Stats Log"), std::nullopt);
}

// Lines come back without their LF but keep any CR before it, so the CRLF-ended line keeps its CR.
// The spanning line covers more than three buffers.
TEST(LogLineReaderTest, HandsBackEveryLineWholeAcrossBufferBoundaries) {
  ostrane::testing::ScopedTempDir dir;
  const auto path = dir.path() / "lines";
  const std::string atBoundary(LogLineReader::kBufferSize - 1, 'a');   // its LF is the buffer's last byte
  const std::string spanning(3 * LogLineReader::kBufferSize + 17, 'b');
  WriteBytes(path, atBoundary + "\n" + spanning + "\r\n\nshort\nend");

  LogLineReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line) == LogLineReader::Status::Line) lines.push_back(line);
  // After "\r\n\n" comes an empty line. "end" has no LF and is still handed back as a line.
  EXPECT_EQ(lines, (std::vector<std::string>{atBoundary, spanning + "\r", "", "short", "end"}));
  // Once the file is exhausted, End is returned and the line is left empty.
  EXPECT_EQ(reader.ReadLine(line), LogLineReader::Status::End);
  EXPECT_EQ(line, "");

  // One byte more than kMaxLineLength gives TooLong instead of a line.
  WriteBytes(path, std::string(LogLineReader::kMaxLineLength + 1, 'c') + "\n");
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.ReadLine(line), LogLineReader::Status::TooLong);
  // Open on a missing file returns false.
  EXPECT_FALSE(reader.Open(dir.path() / "missing"));
}

}  // namespace
}  // namespace ostrane::gui
