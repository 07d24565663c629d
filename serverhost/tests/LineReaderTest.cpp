#include "serverhost/LineReader.h"

#include "serverhost/tests/support/SocketPair.h"

#include <ostream>
#include <string>
#include <vector>

namespace ostrane {
namespace {

// Every line the reader hands out, "!" in front of an overflowed one.
std::vector<std::string> Lines(LineReader& reader) {
  std::vector<std::string> lines;
  for (ReceivedLine line; reader.Next(line);) lines.push_back((line.overflow ? "!" : "") + line.text);
  return lines;
}

struct LineCase {
  const char* name;
  LineRule rule;
  std::vector<std::string> chunks;  // received one after the other
  std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineReaderRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderRules, CutsLinesByTheRule) {
  const LineCase& c = GetParam();
  LineReader reader(c.rule);
  std::vector<std::string> lines;
  for (const std::string& chunk : c.chunks) {
    reader.Append(chunk);
    for (std::string& line : Lines(reader)) lines.push_back(std::move(line));
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(reader.TakeUnread(), "");  // Next looked at every byte
}

const LineRule kCr{4};
const LineRule kCrOrLf{4, true};
const LineRule kAnyByte{4, false, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderRules,
    ::testing::Values(
        LineCase{"CrEndsLfAndControlBytesDropped", kCr, {"ab\r\nc\td\r\n\r", "\xe9x\x7fy\r"}, {"ab", "cd", "", "xy"}},
        LineCase{"LineSplitOverReceives", kCr, {"a", "b", "c\r", "d"}, {"abc"}},
        LineCase{"OverflowReportedOnceAtTheLineEnd", kCr, {"abcdef", "ghij\rxy\r"}, {"!abcd", "xy"}},
        LineCase{"ExactlyTheLimitIsNoOverflow", kCr, {"abcd\r"}, {"abcd"}},
        LineCase{"CrLfCountsOnceEvenSplit", kCrOrLf, {"a\r", "\nb\nc\r\r\nd"}, {"a", "b", "c", ""}},
        LineCase{"EveryByteButNulKept", kAnyByte, {std::string("a\x01\0\xff\r", 5)}, {"a\x01\xff"}}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

// Lines are taken one at a time: what follows a line waits, and raw bytes can be
// taken over after a line (a message body) with the line being built untouched.
TEST(LineReaderTest, BytesAfterALineWaitForTheTaker) {
  LineReader reader(LineRule{255});
  reader.Append("DATA\r\nSubject: x\r\n");
  ReceivedLine line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.text, "DATA");
  EXPECT_EQ(line.end, '\r');
  EXPECT_TRUE(reader.HasUnread());
  EXPECT_EQ(reader.TakeUnread(), "\nSubject: x\r\n");
  EXPECT_FALSE(reader.HasUnread());

  // Under the LF rule the taker learns which byte ended the line.
  LineReader lfReader(LineRule{255, true});
  lfReader.Append("DATA\nbody");
  ASSERT_TRUE(lfReader.Next(line));
  EXPECT_EQ(line.end, '\n');
  EXPECT_EQ(lfReader.TakeUnread(), "body");

  reader.Append("QU");
  EXPECT_FALSE(reader.Next(line));
  reader.Append("IT\r");
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.text, "QUIT");

  reader.Append("NO");
  reader.Next(line);
  reader.Clear();
  reader.Append("OP\r");
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.text, "OP");
}

class LineReaderSocketTest : public SocketPairTest {};

TEST_F(LineReaderSocketTest, ReceivesAtMostTheAskedBytesAndSeesThePeerLeave) {
  using Result = LineReader::ReceiveResult;
  LineReader reader(LineRule{255});
  EXPECT_EQ(reader.ReceiveFrom(local_, 4), Result::kWouldBlock);
  PeerWrite("USER a\rPASS b\r");
  ASSERT_EQ(reader.ReceiveFrom(local_, 4), Result::kReceived);
  EXPECT_EQ(Lines(reader), std::vector<std::string>{});
  ASSERT_EQ(reader.ReceiveFrom(local_, 100), Result::kReceived);
  EXPECT_EQ(Lines(reader), (std::vector<std::string>{"USER a", "PASS b"}));
  ClosePeer();
  EXPECT_EQ(reader.ReceiveFrom(local_, 100), Result::kPeerClosed);
}

// While an answer waits, what comes is read and kept up to the bound; one
// byte beyond it, at once or over several reads, tells a client that sends
// more; a peer that leaves is seen at once.
TEST_F(LineReaderSocketTest, HoldsInputUpToTheBoundAndSeesThePeerLeave) {
  using Result = LineReader::HoldResult;
  LineReader reader(LineRule{255});
  EXPECT_EQ(reader.HoldFrom(local_, 10), Result::kHeld);
  PeerWrite("NOOP\rSTA");
  EXPECT_EQ(reader.HoldFrom(local_, 10), Result::kHeld);
  PeerWrite("T\r");
  EXPECT_EQ(reader.HoldFrom(local_, 10), Result::kHeld);  // exactly the bound
  EXPECT_EQ(reader.UnreadBytes(), 10u);
  EXPECT_EQ(Lines(reader), (std::vector<std::string>{"NOOP", "STAT"}));

  PeerWrite("LIST\rUID");
  EXPECT_EQ(reader.HoldFrom(local_, 8), Result::kHeld);
  PeerWrite("L\rx");
  EXPECT_EQ(reader.HoldFrom(local_, 8), Result::kTooMuch);
  EXPECT_EQ(reader.UnreadBytes(), 9u);  // read no further than one byte beyond

  LineReader later(LineRule{255});
  PeerWrite(std::string(100, 'y'));
  EXPECT_EQ(later.HoldFrom(local_, 1000), Result::kHeld);
  ClosePeer();
  EXPECT_EQ(later.HoldFrom(local_, 1000), Result::kPeerGone);
}

TEST_F(LineReaderSocketTest, AClosedSocketFailsTheReceive) {
  LineReader reader(LineRule{255});
  local_.Close();
  EXPECT_EQ(reader.ReceiveFrom(local_, 100), LineReader::ReceiveResult::kFailed);
  EXPECT_NE(reader.LastError(), WSAEWOULDBLOCK);
}

}  // namespace
}  // namespace ostrane
