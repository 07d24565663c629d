/*
 * Checks how ReplyLineReader turns pieces of reply text into lines: lines end at CR LF even when
 * the pair is split between pieces, tabs and other control bytes are dropped, telnet commands are
 * removed even when cut between Feed calls, and a line over 255 characters is discarded while the
 * lines after it still come through.
 */
#include "smtp/relay/ReplyLineReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every piece goes to the same reader in order, so a line split across pieces only appears if the
// reader keeps the unfinished part between calls.
std::vector<std::string> FeedAll(ReplyLineReader& reader, std::initializer_list<std::string> pieces) {
  std::vector<std::string> lines;
  for (const std::string& piece : pieces) reader.Feed(piece, lines);
  return lines;
}

TEST(ReplyLineReaderTest, SplitsLinesAtCarriageReturnAndDropsControlBytes) {
  ReplyLineReader reader;
  EXPECT_THAT(FeedAll(reader, {"220 a\tb\r\n250-x", "\r\n250 y\r", "\n"}), ElementsAre("220 ab", "250-x", "250 y"));
}

TEST(ReplyLineReaderTest, RemovesTelnetCommandsAlsoWhenCutBetweenReads) {
  const std::string iac(1, '\xFF');
  ReplyLineReader reader;
  // IAC DO option, IAC NOP (0xF1), a subnegotiation, and an IAC WILL cut after each of its bytes.
  const std::vector<std::string> lines = FeedAll(
      reader, {"22" + iac + "\xFD\x01" + "0 " + iac + "\xF1" + "ok" + iac + "\xFA" + "junk" + iac + "\xF0" + "!" + iac,
               "\xFB", "\x03" + std::string("\r\n")});
  EXPECT_THAT(lines, ElementsAre("220 ok!"));
  EXPECT_EQ(reader.Room(), ReplyLineReader::kBufferSize - 1);
}

// The 304-character line is dropped whole rather than cut, and reading picks up again at "250
// next"; exactly 255 characters still passes, and text without a line end yields nothing yet.
TEST(ReplyLineReaderTest, DropsALineLongerThan255CharactersWhole) {
  ReplyLineReader reader;
  const std::string longLine = "550 " + std::string(300, 'x');
  EXPECT_THAT(FeedAll(reader, {longLine + "\r\n", "250 next\r\n"}), ElementsAre("250 next"));
  const std::string exact = std::string(255, 'y');
  EXPECT_THAT(FeedAll(reader, {exact + "\r\n"}), ElementsAre(exact));
  EXPECT_THAT(FeedAll(reader, {"no line end yet"}), IsEmpty());
}

}  // namespace
}  // namespace ostrane
