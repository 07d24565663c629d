/*
 * Tests how MailFileReader splits a file into lines, how its buffered Read and Seek follow the
 * reader's position, how it fails on a missing file, and how it reads a byte window of a
 * descriptor it is handed. Each line case writes one file in a temporary directory, opens a fresh
 * reader on it and drains it through AllLines.
 */
#include "mailstore/MailFileReader.h"

#include "mailstore/tests/StoreTestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace ostrane {
namespace {

using testing::ScopedTempDir;
using testing::WriteBytes;

// Every ReadLine result until it returns false.
std::vector<std::string> AllLines(MailFileReader& reader, std::size_t limit) {
  // AllLines stops at the first false, so its result includes the trailing empty line that
  // ReadLine hands out after a final line end.
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line, limit)) lines.push_back(line);
  return lines;
}

struct LineCase {
  const char* name;
  std::string content;
  std::size_t limit;
  std::vector<std::string> expected;
};

// A piece is at most limit minus one bytes. With limit 4096, the 5000 x's come as 4095 and then
// 905 plus CRLF; "abcdef\n" under 4 comes as "abc", "def", "\n". Only data ending in LF, or an
// empty file, ends with an empty line.
TEST(MailFileReaderTest, SplitsLinesAsStored) {
  const std::string longLine(5000, 'x');
  const std::vector<LineCase> cases = {
      {"crlf", "a\r\nbc\r\n", 4096, {"a\r\n", "bc\r\n", ""}},
      {"lf only", "a\nb\n", 4096, {"a\n", "b\n", ""}},
      {"cr does not end a line", "a\rb\r", 4096, {"a\rb\r"}},
      {"last line without end", "a\r\nlast", 4096, {"a\r\n", "last"}},
      {"empty file", "", 4096, {""}},
      {"line over the buffer comes in pieces", longLine + "\r\n", 4096,
       {std::string(4095, 'x'), std::string(905, 'x') + "\r\n", ""}},
      {"whole lines across refills", "a\r\n" + longLine + "\r\nb", MailFileReader::kWholeLine,
       {"a\r\n", longLine + "\r\n", "b"}},
      {"small limit", "abcdef\n", 4, {"abc", "def", "\n", ""}},
  };
  ScopedTempDir dir;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / "file").string();
    WriteBytes(path, c.content);
    MailFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(AllLines(reader, c.limit), c.expected);
    // AtEnd true with Failed false tells a clean end of data apart from a read error.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());
  }
}

TEST(MailFileReaderTest, MissingFileDoesNotOpen) {
  ScopedTempDir dir;
  MailFileReader reader;
  EXPECT_FALSE(reader.Open((dir.path() / "missing").string()));
  // errno is checked right after Open, before any other call can change it.
  EXPECT_EQ(errno, ENOENT);
  std::string line;
  EXPECT_FALSE(reader.ReadLine(line));
}

TEST(MailFileReaderTest, ReadAndSeekWorkOnTheReadersPosition) {
  ScopedTempDir dir;
  const std::string path = (dir.path() / "file").string();
  WriteBytes(path, "line1\r\nline2\r\nline3\r\n");
  MailFileReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  // 7 is the length of "line1\r\n", the bytes handed out so far, not how far the buffer has read
  // ahead.
  EXPECT_EQ(reader.Position(), 7);
  // Read hands out what the buffer holds first: no bytes are skipped.
  char bytes[5];
  std::size_t got = 0;
  ASSERT_TRUE(reader.Read(bytes, sizeof bytes, got));
  EXPECT_EQ(std::string(bytes, got), "line2");
  // Skipping 2 passes the CRLF after "line2", so the next line is "line3\r\n".
  ASSERT_TRUE(reader.Seek(MailFileReader::SeekFrom::kCurrent, 2));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "line3\r\n");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(reader.Read(bytes, sizeof bytes, got));
  // A seek clears the end flag.
  ASSERT_TRUE(reader.Seek(MailFileReader::SeekFrom::kStart, 7));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "line2\r\n");
  // A seek to before offset 0 fails.
  EXPECT_FALSE(reader.Seek(MailFileReader::SeekFrom::kCurrent, -100));
}

TEST(MailFileReaderTest, AttachedReaderStaysInsideItsWindow) {
  ScopedTempDir dir;
  const std::string path = (dir.path() / "file").string();
  WriteBytes(path, "first\r\nsecond\r\nthird\r\n");
  MailFileReader reader;
  // The window runs from offset 7 to 15, exactly "second\r\n". Seek kStart 0 lands at file offset
  // 7, and a 64-byte Read gets only those 8 bytes.
  reader.Attach(FileHandle(::open(path.c_str(), O_RDONLY)), 7, 15);
  EXPECT_EQ(AllLines(reader, 4096), (std::vector<std::string>{"second\r\n", ""}));
  ASSERT_TRUE(reader.Seek(MailFileReader::SeekFrom::kStart, 0));
  char bytes[64];
  std::size_t got = 0;
  ASSERT_TRUE(reader.Read(bytes, sizeof bytes, got));
  EXPECT_EQ(std::string(bytes, got), "second\r\n");
}

}  // namespace
}  // namespace ostrane
