/*
 * Checks AppendMessage on a mailbox in a private temporary directory. It covers where the message
 * text comes from and how each record's number, size, end offset and id follow from earlier
 * records and the counter. It also covers how an append clears what an interrupted one left,
 * refuses a damaged index, and stops at the signed 32-bit offset limit. The rest checks name
 * validation, failures that write nothing, and the bounded, backing-off lock wait. Records are
 * written as {number, size, end offset, id}, as the expected values show.
 */
#include "mailstore/MailboxAppend.h"

#include "mailstore/tests/StoreTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace ostrane {
namespace {

using testing::IndexBytes;
using testing::ReadBytes;
using testing::ReadIndex;
using testing::StoredMessages;
using testing::WriteBytes;

class MailboxAppendTest : public ::testing::Test {
 protected:
  MailboxAppendTest() : mailbox_(testing::MailboxIn(dir_)) {}

  AppendResult Append(const std::string& text) {
    return AppendMessage(mailbox_, MessageSource::Bytes(text), LockWait::Once());
  }

  // Declared before mailbox_ so it is constructed first; mailbox_'s initializer takes its path.
  testing::ScopedTempDir dir_;
  MailboxFile mailbox_;
};

TEST_F(MailboxAppendTest, FirstDeliveryFromSpoolFileStoresItFromItsFourthLine) {
  // A long recipients line must not throw the line count off.
  const std::string head = "16777343\r\n<bob@example.org>\r\n" + std::string(6000, 'r') + "\r\n";
  const std::string message = "From ???@??? Mon, 01 Jan 2024 10:00:00 -0000 GST\r\nReceived: x\r\n\r\n" +
                              std::string(999, 'b') + "\r\n.. dot\r\n";
  const std::string spool = (dir_.path() / "7.xob").string();
  WriteBytes(spool, head + message);

  AppendResult result = AppendMessage(mailbox_, MessageSource::FileFromLine(spool, 4), LockWait::Once());
  ASSERT_TRUE(result.status.ok()) << StoreErrorName(result.status.error);
  const auto size = static_cast<std::int32_t>(message.size());
  EXPECT_EQ(ReadBytes(mailbox_.TextPath()), message);
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), IndexBytes({{1, size, size, 1}}, 1));
  EXPECT_EQ(result.record, (MailIndexRecord{1, size, size, 1}));
}

TEST_F(MailboxAppendTest, IndexOfOnlyTheCounterContinuesItsIds) {
  // An index holding only a counter of 7: the first record is numbered 1 but gets id 8, and the
  // counter moves to 8.
  WriteBytes(mailbox_.IndexPath(), IndexBytes({}, 7));
  ASSERT_TRUE(Append("hello\r\n").status.ok());
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), IndexBytes({{1, 7, 7, 8}}, 8));
}

TEST_F(MailboxAppendTest, MessagesFollowEachOtherAndEndOffsetsAddUp) {
  ASSERT_TRUE(Append("first\r\n").status.ok());
  ASSERT_TRUE(Append("second message\r\n").status.ok());
  // The 7-byte first message ends at 7; the 16-byte second one ends at 7 + 16 = 23, which is also
  // the text length.
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), IndexBytes({{1, 7, 7, 1}, {2, 16, 23, 2}}, 2));
  EXPECT_EQ(ReadBytes(mailbox_.TextPath()).size(), 23u);
}

TEST_F(MailboxAppendTest, NextAppendDropsWhatAnInterruptedAppendLeft) {
  ASSERT_TRUE(Append("one\r\n").status.ok());
  ASSERT_TRUE(Append("two\r\n").status.ok());
  const std::string index = ReadBytes(mailbox_.IndexPath());
  const std::string text = ReadBytes(mailbox_.TextPath());
  struct Torn {
    const char* name;
    std::string index;
    std::string text;
  };
  // Two appends give 32 bytes of records plus a 4-byte counter, 36 in all. Each case leaves that
  // state torn in a different place, and each must end as the two messages plus the new one with
  // id 3.
  const std::vector<Torn> cases = {
      {"text written, record not", index, text + "half a mess"},
      {"record written, counter lost", index.substr(0, 32) + std::string(4, '\0'), text},
      {"file grown, new record and counter not on disk", index + std::string(16, '\0'), text + "three\r\n"},
      {"counter cut short", index.substr(0, 34), text},
  };
  for (const Torn& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(mailbox_.IndexPath(), c.index);
    WriteBytes(mailbox_.TextPath(), c.text);
    AppendResult result = Append("new\r\n");
    ASSERT_TRUE(result.status.ok());
    testing::StoredIndex stored = ReadIndex(mailbox_);
    EXPECT_TRUE(stored.clean);
    EXPECT_EQ(StoredMessages(mailbox_), (std::vector<std::string>{"one\r\n", "two\r\n", "new\r\n"}));
    EXPECT_EQ(result.record.id, 3);
    EXPECT_EQ(stored.lastId, 3);
  }
}

TEST_F(MailboxAppendTest, DamagedIndexIsLeftAlone) {
  for (const char* text : {"one\r\n", "two\r\n", "three\r\n", "four\r\n"}) ASSERT_TRUE(Append(text).status.ok());
  const std::string text = ReadBytes(mailbox_.TextPath());
  // The record before the last no longer adds up: that is damage, not a torn
  // append, and must not make the last message look uncommitted.
  std::string index = ReadBytes(mailbox_.IndexPath());
  // Offset 2 * 16 + 8 = 40 lands inside the third of the four 16-byte records.
  index[2 * 16 + 8] = 30;
  WriteBytes(mailbox_.IndexPath(), index);
  // A damaged index fails the append with kDamaged, and both files stay byte for byte as they
  // were.
  EXPECT_EQ(Append("five\r\n").status.error, StoreError::kDamaged);
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), index);
  EXPECT_EQ(ReadBytes(mailbox_.TextPath()), text);
}

TEST_F(MailboxAppendTest, MailboxPastSigned32BitOffsetsIsRefused) {
  // One message ending near INT32_MAX, its text a sparse file of that length.
  const std::int32_t end = std::numeric_limits<std::int32_t>::max() - 10;
  WriteBytes(mailbox_.IndexPath(), IndexBytes({{1, end, end, 1}}, 1));
  FileHandle text(::open(mailbox_.TextPath().c_str(), O_RDWR | O_CREAT, 0660));
  // Growing the text file to `end` makes it agree with the record's end offset without writing
  // that much data.
  ASSERT_EQ(::ftruncate(text.Get(), end), 0);

  EXPECT_EQ(Append(std::string(11, 'x')).status.error, StoreError::kTooLarge);
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), IndexBytes({{1, end, end, 1}}, 1));
  EXPECT_EQ(FileLength(text.Get()), end);
  // What still fits is stored.
  AppendResult fits = Append(std::string(10, 'x'));
  ASSERT_TRUE(fits.status.ok());
  EXPECT_EQ(fits.record.endOffset, std::numeric_limits<std::int32_t>::max());
}

TEST_F(MailboxAppendTest, RefusesNamesThatNameNoMailbox) {
  using namespace std::string_view_literals;
  // Written as string_view literals so that "a\0b" keeps its NUL and its length of 3; as a plain C
  // string it would be only "a".
  for (std::string_view name : {""sv, "."sv, ".."sv, "a/b"sv, "../x"sv, "a\\b"sv, "a\0b"sv}) {
    EXPECT_FALSE(MailboxFile::For(dir_.path().string(), name).has_value()) << name;
  }
  EXPECT_FALSE(MailboxFile::For("", "alice").has_value());
  // A trailing backslash and slash are dropped from the directory, and a dot inside the user name
  // is accepted.
  std::optional<MailboxFile> box = MailboxFile::For("/var/mail/example\\/", "a.b");
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->TextPath(), "/var/mail/example/a.b.box");
  EXPECT_EQ(box->IndexPath(), "/var/mail/example/a.b.vyn");
}

TEST_F(MailboxAppendTest, FailuresWriteNothing) {
  // A spool file that does not exist fails as kSourceUnreadable with ENOENT, which StoreStatusTest
  // counts as permanent.
  AppendResult missing =
      AppendMessage(mailbox_, MessageSource::FileFromLine((dir_.path() / "none.xob").string(), 4), LockWait::Once());
  EXPECT_EQ(missing.status.error, StoreError::kSourceUnreadable);
  EXPECT_EQ(missing.status.sysError, ENOENT);

  MailboxFile elsewhere = *MailboxFile::For((dir_.path() / "no-such-domain").string(), "alice");
  // A mailbox directory that does not exist fails as kIo with ENOENT, which StoreStatusTest counts
  // as temporary.
  AppendResult noDirectory = AppendMessage(elsewhere, MessageSource::Bytes("x\r\n"), LockWait::Once());
  EXPECT_EQ(noDirectory.status.error, StoreError::kIo);
  EXPECT_EQ(noDirectory.status.sysError, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(mailbox_.TextPath()));
}

TEST_F(MailboxAppendTest, WaitsBoundedForALockHeldElsewhere) {
  MailboxLock held;
  ASSERT_TRUE(held.Acquire(mailbox_, MailboxLock::Mode::kShared, LockWait::Once()).ok());
  std::chrono::milliseconds slept{0};
  int pauses = 0;
  LockWait wait = LockWait::UpTo(std::chrono::milliseconds(2000));
  // The hook only records each pause, so the backoff is measured without really waiting 2 seconds.
  wait.sleep = [&](std::chrono::milliseconds pause) {
    slept += pause;
    ++pauses;
  };
  EXPECT_EQ(AppendMessage(mailbox_, MessageSource::Bytes("x\r\n"), wait).status.error, StoreError::kBusy);
  // The pauses must add up to exactly the 2000 ms budget before kBusy is returned.
  EXPECT_EQ(slept, std::chrono::milliseconds(2000));
  EXPECT_GT(pauses, 10);  // short pauses first, so a brief hold costs little

  held.Release();
  EXPECT_TRUE(AppendMessage(mailbox_, MessageSource::Bytes("x\r\n"), wait).status.ok());
}

// A wait far longer than its longest pause keeps pausing at that length to its
// end (the pause must not keep doubling until it overflows).
TEST_F(MailboxAppendTest, LongWaitsKeepPausingAtTheLongestPause) {
  MailboxLock held;
  ASSERT_TRUE(held.Acquire(mailbox_, MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
  std::chrono::milliseconds slept{0};
  std::chrono::milliseconds longest{0};
  LockWait wait = LockWait::UpTo(std::chrono::seconds(50));
  // With a 2 ms cap and a 50 s budget that the pauses must fill exactly, there are at least 25000
  // pauses, and none may exceed 2 ms.
  wait.longestPause = std::chrono::milliseconds(2);
  wait.sleep = [&](std::chrono::milliseconds pause) {
    slept += pause;
    longest = std::max(longest, pause);
  };
  EXPECT_EQ(AppendMessage(mailbox_, MessageSource::Bytes("x\r\n"), wait).status.error, StoreError::kBusy);
  EXPECT_EQ(slept, std::chrono::seconds(50));
  EXPECT_EQ(longest, std::chrono::milliseconds(2));
}

}  // namespace
}  // namespace ostrane
