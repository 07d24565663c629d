#include "smtp/relay/MessageBodyReader.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ostrane {
namespace {

class MessageBodyReaderTest : public ::testing::Test {
 protected:
  // The wire text of a queue file whose message is `message`, read after its
  // four first lines (the third one very long).
  std::string Wire(const std::string& message) {
    const std::string path = (dir_.path() / "00000001.QUE").string();
    std::ofstream(path, std::ios::binary) << "16777343\r\na@b\r\n" << std::string(9000, 'r') << "\r\nFrom ???@??? x\r\n"
                                          << message;
    MessageBodyReader reader;
    EXPECT_TRUE(reader.Open(path, 4));
    std::string wire;
    std::string line;
    while (reader.NextLine(line)) {
      // 998 characters of text, a dot added for transparency, CR LF.
      EXPECT_LE(line.size(), MessageBodyReader::kMaxLineLength + (line.front() == '.' ? 3 : 2));
      wire += line;
    }
    return wire;
  }
  testing::ScopedTempDir dir_;
};

TEST_F(MessageBodyReaderTest, SendsStoredLinesUnchanged) {
  EXPECT_EQ(Wire("Received: x\r\nSubject: s\r\n\r\n..stuffed\r\n.\r\n"),
            "Received: x\r\nSubject: s\r\n\r\n..stuffed\r\n.\r\n");
  EXPECT_EQ(Wire(""), "");
}

TEST_F(MessageBodyReaderTest, EndsALastLineWithoutLineEnd) {
  EXPECT_EQ(Wire("a\r\nlast"), "a\r\nlast\r\n");
  EXPECT_EQ(Wire("a\nb\n"), "a\r\nb\r\n");
}

TEST_F(MessageBodyReaderTest, CutsOnlyLinesLongerThan998BeforeStuffing) {
  const std::string exact(998, 'e');
  // Stored with its sender's added dot: 999 characters, 998 of text.
  const std::string dotted = "." + std::string(998, 'd');
  EXPECT_EQ(Wire(exact + "\r\n" + dotted + "\r\n" + "." + dotted + "\r\n"),
            exact + "\r\n" + dotted + "\r\n" + "." + dotted.substr(0, 998) + "\r\n" + "d\r\n");

  const std::string head(998, 'h');
  const std::string tail = "." + std::string(1500, 't');
  // A continuation that begins with "." gets one more, which takes no room from the text.
  EXPECT_EQ(Wire(head + tail + "\r\nnext\r\n"),
            head + "\r\n" + "." + tail.substr(0, 998) + "\r\n" + tail.substr(998) + "\r\nnext\r\n");
}

}  // namespace
}  // namespace ostrane
