// The text of a stored message as RETR and TOP send it, produced in small
// pieces so that every resumption point is crossed.

#include "pop3/MessageStream.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>

namespace ostrane {
namespace {

constexpr char kEnvelope[] = "From ???@??? Sat Dec 12 10:00:00 2026\r\n";

class MessageStreamTest : public ::testing::Test {
 protected:
  MailFileReader Stored(const std::string& text) {
    auto path = dir_.path() / ("m" + std::to_string(++files_));
    std::ofstream(path, std::ios::binary) << text;
    MailFileReader reader;
    EXPECT_TRUE(reader.Open(path.string()));
    return reader;
  }

  // A reader of `text` stored between other bytes, as a message sits in a mailbox.
  MailFileReader Window(const std::string& text) {
    const std::string before = "previous message\r\n", after = "next message\r\n";
    auto path = dir_.path() / ("w" + std::to_string(++files_));
    std::ofstream(path, std::ios::binary) << before << text << after;
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(file);
    MailFileReader reader;
    reader.Attach(std::move(file), static_cast<std::int64_t>(before.size()),
                  static_cast<std::int64_t>(before.size() + text.size()));
    return reader;
  }

  // Everything the stream produces, taken `budget` bytes at a time.
  static std::string Drain(MessageStream stream, std::size_t budget) {
    std::string out;
    int rounds = 0;
    while (stream.Fill(out, budget)) {
      EXPECT_LT(++rounds, 100000);
    }
    EXPECT_TRUE(stream.Done());
    EXPECT_FALSE(stream.Fill(out, budget));
    return out;
  }

  ostrane::testing::ScopedTempDir dir_;
  int files_ = 0;
};

TEST_F(MessageStreamTest, RetrSendsEverythingButTheEnvelopeLineUnchanged) {
  const std::string longLine(1500, 'x');
  const std::string text = "Subject: one\r\n\r\n..leading dot kept as stored\r\n" + longLine + "\r\n.\r\nlast\r\n";
  for (std::size_t budget : {std::size_t{1}, std::size_t{7}, std::size_t{511}, std::size_t{65536}}) {
    EXPECT_EQ(Drain(MessageStream::Whole(Stored(kEnvelope + text)), budget), text + ".\r\n") << budget;
  }
}

struct TopCase {
  int lines;
  const char* expected;
};

TEST_F(MessageStreamTest, TopSendsHeaderBlankLineAndWholeBodyLines) {
  const std::string longLine(1300, 'y');  // longer than any read piece: still one line
  const std::string text = "Subject: top\r\nX-A: 1\r\n\r\n" + longLine + "\r\nsecond\r\nthird\r\n";
  const std::string header = "Subject: top\r\nX-A: 1\r\n\r\n";
  const TopCase cases[] = {
      {0, ""},
      {1, "L\r\n"},
      {2, "L\r\nsecond\r\n"},
      {9, "L\r\nsecond\r\nthird\r\n"},
  };
  for (const TopCase& c : cases) {
    std::string body = c.expected;
    if (body.starts_with("L")) body.replace(0, 1, longLine);
    for (std::size_t budget : {std::size_t{3}, std::size_t{4096}}) {
      EXPECT_EQ(Drain(MessageStream::Top(Stored(kEnvelope + text), c.lines), budget), header + body + ".\r\n")
          << c.lines << " lines, budget " << budget;
    }
  }
}

// A stored text that does not end with a line end still ends the reply with
// the dot on a line of its own.
TEST_F(MessageStreamTest, FinalDotIsAlwaysOnItsOwnLine) {
  EXPECT_EQ(Drain(MessageStream::Whole(Stored(std::string(kEnvelope) + "Subject: x\r\n\r\nno end")), 5),
            "Subject: x\r\n\r\nno end\r\n.\r\n");
  const std::string cut(2000, 'z');
  EXPECT_EQ(Drain(MessageStream::Top(Stored(std::string(kEnvelope) + "S: x\r\n\r\n" + cut), 1), 100),
            "S: x\r\n\r\n" + cut + "\r\n.\r\n");
  EXPECT_EQ(Drain(MessageStream::Whole(Stored(kEnvelope)), 10), ".\r\n");
  EXPECT_EQ(Drain(MessageStream::Top(Stored("From only, no line end"), 0), 10), ".\r\n");
}

// The size announced for a message is what Whole() sends before the final
// ".\r\n", whatever the envelope line's length and however the text ends.
TEST_F(MessageStreamTest, WholeSizeIsWhatWholeSends) {
  const std::string longEnvelope = "From someone@far.test " + std::string(5000, 'd') + "\r\n";
  const std::string cases[] = {
      std::string(kEnvelope) + "Subject: plain\r\n\r\nbody\r\n",
      "From ???@??? Mon Jan  1 00:00:00 1990\r\nSubject: older date text\r\n\r\nx\r\n",
      "From x\r\nSubject: short envelope\r\n\r\n..dot line\r\n.\r\n",
      longEnvelope + "Subject: long envelope\r\n\r\nbody\r\n",
      std::string(kEnvelope) + "Subject: no line end\r\n\r\nlast",
      std::string(kEnvelope) + "Subject: lf only\n\nbody\n",
      std::string(kEnvelope) + "Subject: long line\r\n\r\n" + std::string(9000, 'L') + "\r\n",
      std::string(kEnvelope) + "X",
      kEnvelope,
      "From only, no line end",
      "",
  };
  for (const std::string& stored : cases) {
    const std::string sent = Drain(MessageStream::Whole(Window(stored)), 4096);
    MailFileReader reader = Window(stored);
    auto size = MessageStream::WholeSize(reader, static_cast<std::int64_t>(stored.size()));
    ASSERT_TRUE(size) << stored.substr(0, 60);
    EXPECT_EQ(*size, static_cast<std::int64_t>(sent.size()) - 3) << stored.substr(0, 60);
  }
}

// A stored text the store cannot read (here a descriptor that fails every
// read) is never ended with the final dot, and no size is made up for it.
TEST_F(MessageStreamTest, AReadFailureNeverEndsTheMessage) {
  auto failing = [&] {
    MailFileReader reader;
    reader.Attach(FileHandle(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), 0, 1000);
    return reader;
  };
  for (bool top : {false, true}) {
    MessageStream stream = top ? MessageStream::Top(failing(), 5) : MessageStream::Whole(failing());
    std::string out;
    EXPECT_FALSE(stream.Fill(out, 4096));
    EXPECT_TRUE(stream.Failed());
    EXPECT_EQ(out, "") << top;
  }
  MailFileReader reader = failing();
  EXPECT_FALSE(MessageStream::WholeSize(reader, 1000));
}

// A message without a blank line is all header: TOP sends all of it.
TEST_F(MessageStreamTest, TopOfAMessageWithoutBodySendsItAll) {
  EXPECT_EQ(Drain(MessageStream::Top(Stored(std::string(kEnvelope) + "A: 1\r\nB: 2\r\n"), 0), 4),
            "A: 1\r\nB: 2\r\n.\r\n");
}

}  // namespace
}  // namespace ostrane
