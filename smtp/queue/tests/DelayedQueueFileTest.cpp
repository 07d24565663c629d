#include "smtp/queue/DelayedQueueFile.h"

#include "smtp/queue/tests/QueueTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>

namespace ostrane {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

class DelayedQueueFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const char* name) const { return (dir_.path() / name).string(); }
  testing::ScopedTempDir dir_;
  const std::string tail_ = "From ???@??? date\r\nReceived: x\r\nSubject: s\r\n\r\nbody\r\n";
};

TEST_F(DelayedQueueFileTest, ReplacesOnlyTheRecipientsLine) {
  WriteBytes(PathOf("0000002A.QUE"), "16777343\r\n<s@a>\r\none@x,two@y,three@z\r\n" + tail_);
  ASSERT_TRUE(BuildEuqFile(dir_.path().string(), 42, QueueFileKind::kFresh, {"two@y", "three@z"}).ok());
  EXPECT_EQ(ReadBytes(PathOf("0000002A.EUQ")), "16777343\r\n<s@a>\r\ntwo@y,three@z\r\n" + tail_);
  EXPECT_FALSE(std::filesystem::exists(PathOf("0000002A.PMT")));

  // Built again from the .EUQ itself with no failed recipients: line 3 kept.
  ASSERT_TRUE(BuildEuqFile(dir_.path().string(), 42, QueueFileKind::kDelayed, {}).ok());
  EXPECT_EQ(ReadBytes(PathOf("0000002A.EUQ")), "16777343\r\n<s@a>\r\ntwo@y,three@z\r\n" + tail_);
}

// The queue counts a message's age from its file's modification time: the
// delayed file and every rewrite keep the time the message was queued.
TEST_F(DelayedQueueFileTest, RewrittenFilesKeepTheTimeTheMessageWasQueued) {
  WriteBytes(PathOf("00000007.QUE"), "16777343\r\n<s@a>\r\none@x,two@y\r\n" + tail_);
  // Fifty hours back, a time that a freshly written file would not get by chance.
  const auto queued = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
  std::filesystem::last_write_time(PathOf("00000007.QUE"), queued);
  ASSERT_TRUE(BuildEuqFile(dir_.path().string(), 7, QueueFileKind::kFresh, {"one@x", "two@y"}).ok());
  // The comparison is exact: the time is carried over, not refreshed.
  EXPECT_EQ(std::filesystem::last_write_time(PathOf("00000007.EUQ")), queued);
  ASSERT_TRUE(RewriteRecipients(dir_.path().string(), 7, QueueFileKind::kDelayed, {"two@y"}).ok());
  EXPECT_EQ(std::filesystem::last_write_time(PathOf("00000007.EUQ")), queued);
}

TEST_F(DelayedQueueFileTest, LongRecipientsLineIsReplacedWhole) {
  std::string many;
  // Four hundred addresses of at least 17 bytes each, joined by commas.
  for (int i = 0; i < 400; ++i) many += (i ? "," : "") + std::string("user") + std::to_string(i) + "@example.org";
  ASSERT_GT(many.size(), 4096u);  // longer than the reader's buffer
  WriteBytes(PathOf("00000001.QUE"), "1\r\n<>\r\n" + many + "\r\n" + tail_);
  ASSERT_TRUE(BuildEuqFile(dir_.path().string(), 1, QueueFileKind::kFresh, {"user7@example.org"}).ok());
  EXPECT_EQ(ReadBytes(PathOf("00000001.EUQ")), "1\r\n<>\r\nuser7@example.org\r\n" + tail_);
}

TEST_F(DelayedQueueFileTest, MissingSourceBuildsNothing) {
  // An .EUQ that is already there must survive a failed build.
  WriteBytes(PathOf("00000005.EUQ"), "earlier");
  // Number 5 has no .QUE, which is the source kind given.
  QueueStatus status = BuildEuqFile(dir_.path().string(), 5, QueueFileKind::kFresh, {"a@b"});
  EXPECT_EQ(status.error, QueueError::kSourceUnreadable);
  EXPECT_EQ(ReadBytes(PathOf("00000005.EUQ")), "earlier");
  EXPECT_FALSE(std::filesystem::exists(PathOf("00000005.PMT")));
}

// A recipient's final answer recorded: the file keeps its kind and every other
// line, and a reader still holding the old file reads it whole.
TEST_F(DelayedQueueFileTest, RewriteRecipientsKeepsTheKindAndTheRestOfTheFile) {
  WriteBytes(PathOf("0000002B.QUE"), "16777343\r\n<s@a>\r\none@x,two@y,three@z\r\n" + tail_);
  // This stream is opened before the rewrite and must still read the old bytes afterwards, so the
  // rewrite has to place a new file under the name rather than write in place.
  std::ifstream earlier(PathOf("0000002B.QUE"), std::ios::binary);
  ASSERT_TRUE(RewriteRecipients(dir_.path().string(), 43, QueueFileKind::kFresh, {"two@y", "three@z"}).ok());
  EXPECT_EQ(ReadBytes(PathOf("0000002B.QUE")), "16777343\r\n<s@a>\r\ntwo@y,three@z\r\n" + tail_);
  // A rewrite of a fresh file stays a .QUE and creates no .EUQ.
  EXPECT_FALSE(std::filesystem::exists(PathOf("0000002B.EUQ")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("0000002B.PMT")));
  std::ostringstream old;
  old << earlier.rdbuf();
  EXPECT_EQ(old.str(), "16777343\r\n<s@a>\r\none@x,two@y,three@z\r\n" + tail_);

  // A delayed file is rewritten as its own .EUQ.
  WriteBytes(PathOf("0000002C.EUQ"), "1\r\n<>\r\na@b,c@d\r\n" + tail_);
  ASSERT_TRUE(RewriteRecipients(dir_.path().string(), 44, QueueFileKind::kDelayed, {"c@d"}).ok());
  EXPECT_EQ(ReadBytes(PathOf("0000002C.EUQ")), "1\r\n<>\r\nc@d\r\n" + tail_);
}

}  // namespace
}  // namespace ostrane
