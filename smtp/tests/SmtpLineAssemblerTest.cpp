// Line assembly of the SMTP session: where lines end, the framing that alone
// ends a message, dot handling of badly framed lines, and over-long lines.

#include "smtp/SmtpLineAssembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace ostrane {
namespace {

using ::testing::ElementsAre;

// Records what the assembler hands on; "DATA" as a command enters the data state.
class RecordingSink : public SmtpLineSink {
 public:
  bool CollectingData() const override { return inData; }
  bool Accepting() const override { return true; }
  void OnCommandLine(const std::string& line) override {
    events.push_back("cmd:" + line);
    if (line == "DATA") inData = true;
  }
  void OnDataLine(const std::string& line) override { events.push_back("data:" + line); }
  void OnEndOfData() override {
    events.push_back("end");
    inData = false;
  }
  void OnOverflow(bool data) override {
    events.push_back(data ? "overflow:data" : "overflow:cmd");
    if (data) inData = false;
  }
  void OnDiscardedLine() override { events.push_back("discarded"); }

  bool inData = false;
  std::vector<std::string> events;
};

// Received bytes go to the reader as the session's receive does, all at once or one by one.
std::vector<std::string> Assemble(const std::string& bytes, bool byteByByte = false) {
  RecordingSink sink;
  SmtpLineAssembler assembler;
  LineReader input(SmtpLineAssembler::kCommandRule);
  auto receive = [&](std::string_view part) {
    input.Append(part);
    assembler.Drain(input, sink);
  };
  if (byteByByte) {
    for (char c : bytes) receive(std::string_view(&c, 1));
  } else {
    receive(bytes);
  }
  return sink.events;
}

TEST(SmtpLineAssemblerTest, CommandsEndAtCrWithOrWithoutLf) {
  EXPECT_THAT(Assemble("NOOP\r\nnoop\rNoOp\r\n"), ElementsAre("cmd:NOOP", "cmd:noop", "cmd:NoOp"));
  // LF and NUL are not part of a line and do not end one.
  EXPECT_THAT(Assemble("NO\nOP\r\nHE\0LP\r"s), ElementsAre("cmd:NOOP", "cmd:HELP"));
}

TEST(SmtpLineAssemblerTest, MessageEndsOnlyAtCrLfDotCrLf) {
  for (bool byteByByte : {false, true}) {
    EXPECT_THAT(Assemble("DATA\r\nSubject: x\r\n\r\n..x\r\n.\r\nQUIT\r\n", byteByByte),
                ElementsAre("cmd:DATA", "data:Subject: x\r\n", "data:\r\n", "data:..x\r\n", "end", "cmd:QUIT"));
  }
}

// A bare LF ends a message line as CR LF does: lines are stored with CR LF,
// whole, and the header's lines stay lines of their own.
TEST(SmtpLineAssemblerTest, BareLineFeedEndsAMessageLine) {
  for (bool byteByByte : {false, true}) {
    EXPECT_THAT(Assemble("DATA\r\nReceived: a\nPrecedence: bulk\n\nbody\n\r\n.\r\n", byteByByte),
                ElementsAre("cmd:DATA", "data:Received: a\r\n", "data:Precedence: bulk\r\n", "data:\r\n",
                            "data:body\r\n", "data:\r\n", "end"));
  }
}

// Each variant stands between "a" and "MAIL FROM:<x>" in a message that is then
// ended properly: none of them ends the message, and the smuggled command is
// stored as message text.
TEST(SmtpLineAssemblerTest, NoOtherFramingOfADotEndsTheMessage) {
  const std::string variants[] = {"\n.\n",   "\r.\r",   "\r.\n",   "\n.\r",          "\n.\r\n",
                                  "\r\n.\n", "\r.\r\n", "\r\n.\r", "\r\n.\0\r\n"s, "\r\n\0.\r\n"s};
  for (const std::string& variant : variants) {
    for (bool byteByByte : {false, true}) {
      auto events = Assemble("DATA\r\na" + variant + "MAIL FROM:<x>\r\n.\r\n", byteByByte);
      SCOPED_TRACE(::testing::PrintToString(variant));
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back(), "end");
      EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1);
      for (const std::string& event : events) {
        EXPECT_NE(event, "data:.\r\n");
        EXPECT_EQ(event.rfind("cmd:MAIL", 0), std::string::npos);
      }
    }
  }
}

TEST(SmtpLineAssemblerTest, BadlyFramedDotLinesGetOneMoreDot) {
  EXPECT_THAT(Assemble("DATA\r\na\r.\r\n.b\r\n.\r\n"),
              ElementsAre("cmd:DATA", "data:a\r\n", "data:..\r\n", "data:.b\r\n", "end"));
  EXPECT_THAT(Assemble("DATA\r\n\r\n.c\rd\r\n.\r\n"),
              ElementsAre("cmd:DATA", "data:\r\n", "data:..c\r\n", "data:d\r\n", "end"));
}

TEST(SmtpLineAssemblerTest, LongDataLinesStayWhole) {
  std::string line(3000, 'x');
  EXPECT_THAT(Assemble("DATA\r\n" + line + "\r\n.\r\n"), ElementsAre("cmd:DATA", "data:" + line + "\r\n", "end"));
}

TEST(SmtpLineAssemblerTest, OverlongCommandIsRefusedAtItsEnd) {
  std::string longest(SmtpLineAssembler::kLineMax, 'a');
  EXPECT_THAT(Assemble(longest + "\r\n" + longest + "b\r\nNOOP\r\n"),
              ElementsAre("cmd:" + longest, "overflow:cmd", "cmd:NOOP"));
}

TEST(SmtpLineAssemblerTest, OverlongDataLineDiscardsTheMessageUpToItsEnd) {
  std::string tooLong(SmtpLineAssembler::kLineMax + 1, 'a');
  EXPECT_THAT(Assemble("DATA\r\nfirst\r\n" + tooLong + "\r\nmore\r\n\r.\r\n.\r\nNOOP\r\n"),
              ElementsAre("cmd:DATA", "data:first\r\n", "discarded", "discarded", "discarded", "discarded", "overflow:data",
                          "cmd:NOOP"));
}

}  // namespace
}  // namespace ostrane
