// The link's smaller parts: line assembly, the queue of lines to send, and the
// readers of the reply lines that carry data.

#include "remoteadmin/control/CommandQueue.h"
#include "remoteadmin/control/LinkReplies.h"
#include "remoteadmin/control/ReplyLineAssembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrane::falkrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only CR ends a line. A lone LF is dropped without ending it, and so is an LF right after a CR.
// Tab, the control byte and both non-ASCII bytes are dropped too. A bare CR gives an empty line.
TEST(ReplyLineAssemblerTest, KeepsPrintableCharactersAndEndsLinesAtCarriageReturn) {
  ReplyLineAssembler lines;
  EXPECT_THAT(lines.Feed("+ Us"), IsEmpty());
  // The "+ Us" left over from the previous Feed is joined to this chunk. Dropping the tab makes
  // "User" and "identified" meet.
  EXPECT_THAT(lines.Feed("er\tidentified\r\n+ ."), ElementsAre("+ Useridentified"));
  EXPECT_THAT(lines.Feed("\n\r"), ElementsAre("+ ."));
  EXPECT_THAT(lines.Feed("+ two\x01\xC3\xA9\r"), ElementsAre("+ two"));
  EXPECT_THAT(lines.Feed("+ LF only\n+ still the same line\r"), ElementsAre("+ LF only+ still the same line"));
  EXPECT_THAT(lines.Feed("\r"), ElementsAre(""));
}

TEST(ReplyLineAssemblerTest, CutsALongLineAfter2047Characters) {
  ReplyLineAssembler lines;
  // The first line is 2 + 2998 = 3000 characters. Only its first 2047 come back, "+ " and 2045 x.
  // The rest up to the CR is discarded, and "+ next" comes through whole.
  std::string reply = "+ " + std::string(2998, 'x') + "\r\n+ next\r\n";
  auto got = lines.Feed(reply);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "+ " + std::string(2045, 'x'));
  EXPECT_EQ(got[1], "+ next");
}

// Pending is the unsent rest of the front line only. Text is every queued byte still unsent.
TEST(CommandQueueTest, SendsEachLineOnceInOrderAcrossPartialWrites) {
  CommandQueue queue;
  queue.Append("LIST\r\n");
  queue.Append("INFO\r\n");
  EXPECT_EQ(queue.Pending(), "LIST\r\n");
  // Advance(2) takes "LI" from the front, so Pending becomes "ST\r\n".
  queue.Advance(2);
  EXPECT_EQ(queue.Pending(), "ST\r\n");
  queue.Append("QUIT\r\n");
  EXPECT_EQ(queue.Text(), "ST\r\nINFO\r\nQUIT\r\n");
  // Seven bytes are consumed across a line boundary: the four of "ST\r\n", then "INF", leaving
  // "O\r\n".
  queue.Advance(4 + 3);
  EXPECT_EQ(queue.Pending(), "O\r\n");
  // Advancing past everything queued just empties the queue, and Pending then gives an empty
  // string.
  queue.Advance(100);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Pending(), "");
}

// A domain line needs a number before the name, and the header and rule lines give nullopt. A
// locked domain needs a non-empty quoted name and the whole trailing text.
TEST(LinkRepliesTest, ReadsTheLinesThatCarryData) {
  EXPECT_EQ(ParseDomainLine("+ 0 example.test"), "example.test");
  EXPECT_EQ(ParseDomainLine("+ 100 hundred.test"), "hundred.test");
  EXPECT_EQ(ParseDomainLine("+ Domains"), std::nullopt);
  EXPECT_EQ(ParseDomainLine("+ ======="), std::nullopt);
  EXPECT_EQ(ParseDomainLine("- 1 x"), std::nullopt);

  EXPECT_EQ(ParseLockedDomain("+ Domain \"second.test\" locked and ready."), "second.test");
  for (const char* other : {"+ Domain \"\" locked and ready.", "+ Domain \"x.test\" locked", "+ OK",
                            "- Domain # is out of range."}) {
    EXPECT_EQ(ParseLockedDomain(other), std::nullopt) << other;
  }

  // An account line must end in a 0 or 1 flag. The name between the number and the flag may hold
  // spaces.
  EXPECT_EQ(ParseAccountLine("+ 0 postmaster 1"), (AccountRow{0, "postmaster", true}));
  EXPECT_EQ(ParseAccountLine("+ 2 out of office 0"), (AccountRow{2, "out of office", false}));
  EXPECT_EQ(ParseAccountLine("+ 0 postmaster"), std::nullopt);
  EXPECT_EQ(ParseAccountLine("+ x bob 0"), std::nullopt);

  const std::string longPassword(200, 'p');
  // The password is whatever follows the last space, so it may be long or empty. The name before
  // it may hold spaces.
  EXPECT_EQ(ParseAccountHeader("+ 0 1 bob " + longPassword), (AccountHeader{0, true, "bob", longPassword}));
  EXPECT_EQ(ParseAccountHeader("+ 0 0 bob "), (AccountHeader{0, false, "bob", ""}));
  EXPECT_EQ(ParseAccountHeader("+ 2 0 out of office none"), (AccountHeader{2, false, "out of office", "none"}));
  EXPECT_EQ(ParseAccountHeader("+ 0 0"), std::nullopt);

  EXPECT_EQ(ParseSystemInfo("+ 10.0.0.53 postmaster 1 0"), (SystemInfo{"10.0.0.53", "postmaster", true, false}));
  // The first field may be empty: two spaces after the "+" still parse.
  EXPECT_EQ(ParseSystemInfo("+  postmaster 0 1"), (SystemInfo{"", "postmaster", false, true}));
  EXPECT_EQ(ParseSystemInfo("+ ns postmaster"), std::nullopt);
}

}  // namespace
}  // namespace ostrane::falkrin
