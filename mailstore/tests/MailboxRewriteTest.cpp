/*
 * Checks RewriteMailbox, which removes messages by id. Kept messages are renumbered from 1 but
 * keep their ids, and the counter is kept. A rewrite with nothing to remove leaves both files
 * alone. A crash injected through the step hook is settled by the next snapshot or append. A
 * snapshot taken earlier keeps reading the old content, and deliveries made during rewrites are
 * not lost. FillThree presets the counter to 3 so its messages get ids 4, 5 and 6.
 */
#include "mailstore/MailboxRewrite.h"

#include "mailstore/MailboxAppend.h"
#include "mailstore/MailboxRecovery.h"
#include "mailstore/MailboxSnapshot.h"

#include "mailstore/tests/StoreTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace ostrane {
namespace {

using testing::IndexBytes;
using testing::ReadBytes;
using testing::StoredMessages;

class MailboxRewriteTest : public ::testing::Test {
 protected:
  MailboxRewriteTest() : mailbox_(testing::MailboxIn(dir_)) {}

  // Three messages with ids 4, 5, 6 (three earlier ones already removed).
  void FillThree() {
    testing::WriteBytes(mailbox_.IndexPath(), IndexBytes({}, 3));
    for (const std::string& text : kThree) {
      ASSERT_TRUE(AppendMessage(mailbox_, MessageSource::Bytes(text), LockWait::Once()).status.ok());
    }
  }

  // The hook is called with each RewriteStep; in the crash test, a false return at one step ends
  // the rewrite there with kInterrupted.
  RewriteResult Rewrite(const std::vector<std::int32_t>& ids, std::function<bool(RewriteStep)> hook = {}) {
    return RewriteMailbox(mailbox_, ids, RewriteOptions{LockWait::Once(), std::move(hook)});
  }

  const std::vector<std::string> kThree = {"From ???@??? one\r\n", "From ???@??? second\r\n",
                                           "From ???@??? third one\r\n"};
  // Declared before mailbox_, whose initializer uses it.
  testing::ScopedTempDir dir_;
  MailboxFile mailbox_;
};

TEST_F(MailboxRewriteTest, RemovesMessagesRenumbersAndKeepsIdsAndCounter) {
  FillThree();
  RewriteResult result = Rewrite({4});
  ASSERT_TRUE(result.status.ok());
  EXPECT_EQ(result.removed, 1);
  EXPECT_EQ(result.kept, 2);
  const std::int32_t second = static_cast<std::int32_t>(kThree[1].size());
  const std::int32_t third = static_cast<std::int32_t>(kThree[2].size());
  // The second message is 21 bytes and the third 24, so removing id 4 leaves {1, 21, 21, 5} and
  // {2, 24, 45, 6}, with the counter still 6.
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), IndexBytes({{1, second, second, 5}, {2, third, second + third, 6}}, 6));
  EXPECT_EQ(ReadBytes(mailbox_.TextPath()), kThree[1] + kThree[2]);

  // The first and last of three removed: only the middle one is left.
  std::filesystem::remove(mailbox_.IndexPath());
  std::filesystem::remove(mailbox_.TextPath());
  FillThree();
  ASSERT_TRUE(Rewrite({4, 6}).status.ok());
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), IndexBytes({{1, second, second, 5}}, 6));
  EXPECT_EQ(ReadBytes(mailbox_.TextPath()), kThree[1]);
}

TEST_F(MailboxRewriteTest, RemovingEverythingLeavesTheCounterForTheNextId) {
  FillThree();
  ASSERT_TRUE(Rewrite({4, 5, 6}).status.ok());
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), IndexBytes({}, 6));
  EXPECT_EQ(ReadBytes(mailbox_.TextPath()), "");
  AppendResult next = AppendMessage(mailbox_, MessageSource::Bytes("x\r\n"), LockWait::Once());
  ASSERT_TRUE(next.status.ok());
  // The kept counter of 6 gives the next message id 7, though it is number 1 at offset 0.
  EXPECT_EQ(next.record, (MailIndexRecord{1, 3, 3, 7}));
}

TEST_F(MailboxRewriteTest, NothingToRemoveLeavesBothFilesUntouched) {
  FillThree();
  const std::string index = ReadBytes(mailbox_.IndexPath());
  const std::string text = ReadBytes(mailbox_.TextPath());
  struct stat before {};
  ASSERT_EQ(::stat(mailbox_.TextPath().c_str(), &before), 0);
  // An empty list, and ids below 4 or above 6, match no message.
  for (const std::vector<std::int32_t>& ids : {std::vector<std::int32_t>{}, {1, 2, 3, 99}}) {
    RewriteResult result = Rewrite(ids);
    ASSERT_TRUE(result.status.ok());
    EXPECT_EQ(result.removed, 0);
  }
  struct stat after {};
  ASSERT_EQ(::stat(mailbox_.TextPath().c_str(), &after), 0);
  // An unchanged inode shows the text file was not swapped for a new one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(mailbox_.IndexPath()), index);
  EXPECT_EQ(ReadBytes(mailbox_.TextPath()), text);

  // A mailbox that does not exist yet stays absent.
  MailboxFile none = *MailboxFile::For(dir_.path().string(), "nobody");
  EXPECT_TRUE(RewriteMailbox(none, {1}, {}).status.ok());
  EXPECT_FALSE(std::filesystem::exists(none.IndexPath()));
}

// A crash after each step: the next lock holder finds the old mailbox (before
// the commit) or the new one (after), never a mix.
TEST_F(MailboxRewriteTest, CrashAtAnyStepRecoversToOldOrNewContent) {
  struct CrashCase {
    RewriteStep step;
    bool committed;
  };
  for (CrashCase c : {CrashCase{RewriteStep::kNewIndexWritten, false},
                      CrashCase{RewriteStep::kNewTextPartlyWritten, false},
                      CrashCase{RewriteStep::kNewTextWritten, false},
                      CrashCase{RewriteStep::kIndexReplaced, true},
                      CrashCase{RewriteStep::kTextReplaced, true}}) {
    for (bool recoverByReader : {true, false}) {
      // step * 2 + recoverByReader gives each of the ten runs its own trace value.
      SCOPED_TRACE(static_cast<int>(c.step) * 2 + recoverByReader);
      std::filesystem::remove(mailbox_.IndexPath());
      std::filesystem::remove(mailbox_.TextPath());
      FillThree();
      // Removes ids 4 and 6, stopping at the chosen step.
      RewriteResult result = Rewrite({4, 6}, [&](RewriteStep step) { return step != c.step; });
      ASSERT_EQ(result.status.error, StoreError::kInterrupted);

      // Before the index is replaced all three messages must remain; after that, only id 5.
      std::vector<std::string> expected = c.committed ? std::vector<std::string>{kThree[1]} : kThree;
      // Either a reader's snapshot or the next appender must settle the unfinished rewrite.
      if (recoverByReader) {
        MailboxSnapshot snapshot;
        ASSERT_TRUE(snapshot.Take(mailbox_, LockWait::Once()).ok());
        ASSERT_EQ(snapshot.Count(), static_cast<std::int32_t>(expected.size()));
        for (std::int32_t n = 1; n <= snapshot.Count(); ++n) {
          std::string text;
          ASSERT_TRUE(snapshot.ReadMessage(n, text).ok());
          EXPECT_EQ(text, expected[static_cast<std::size_t>(n - 1)]);
        }
      } else {
        ASSERT_TRUE(AppendMessage(mailbox_, MessageSource::Bytes("later\r\n"), LockWait::Once()).status.ok());
        expected.push_back("later\r\n");
      }
      EXPECT_FALSE(HasUnfinishedRewrite(mailbox_));
      EXPECT_TRUE(testing::ReadIndex(mailbox_).clean);
      EXPECT_EQ(StoredMessages(mailbox_), expected);
      // The counter stays 6 whichever content survives; the extra append raises it to 7.
      EXPECT_EQ(testing::ReadIndex(mailbox_).lastId, recoverByReader ? 6 : 7);
    }
  }
}

TEST_F(MailboxRewriteTest, SnapshotTakenBeforeARewriteStillReadsItsMessages) {
  FillThree();
  MailboxSnapshot snapshot;
  ASSERT_TRUE(snapshot.Take(mailbox_, LockWait::Once()).ok());
  ASSERT_TRUE(Rewrite({4, 5}).status.ok());
  std::string text;
  // The rewrite removed ids 4 and 5, yet the snapshot still reads its message 2 and, through a
  // reader, message 3 from the content it saw.
  ASSERT_TRUE(snapshot.ReadMessage(2, text).ok());
  EXPECT_EQ(text, kThree[1]);
  MailFileReader reader;
  ASSERT_TRUE(snapshot.OpenMessage(3, reader).ok());
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, kThree[2]);
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "");  // the reader stops at the message's end
  // The snapshot holds three messages, so number 4 is outside it.
  EXPECT_EQ(snapshot.OpenMessage(4, reader).error, StoreError::kNoSuchMessage);
}

// Messages delivered while rewrites run are never lost: every message not
// removed is still there, whole, at the end.
TEST_F(MailboxRewriteTest, DeliveriesDuringRewritesAreKept) {
  constexpr int kMessages = 150;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= kMessages; ++i) {
      std::string text = "From ???@??? " + std::to_string(i) + "\r\n";
      EXPECT_TRUE(AppendMessage(mailbox_, MessageSource::Bytes(text), LockWait::UpTo(std::chrono::seconds(30)))
                      .status.ok());
    }
    done = true;
  });
  std::set<std::int32_t> removed;
  while (!done) {
    MailboxSnapshot snapshot;
    ASSERT_TRUE(snapshot.Take(mailbox_, LockWait::UpTo(std::chrono::seconds(30))).ok());
    std::vector<std::int32_t> ids;
    for (const MailIndexRecord& record : snapshot.Records()) {
      // Only ids the snapshot saw are requested, so a multiple of 3 appended after the last
      // snapshot stays.
      if (record.id % 3 == 0) ids.push_back(record.id);
    }
    RewriteResult result = RewriteMailbox(mailbox_, ids, {LockWait::UpTo(std::chrono::seconds(30)), {}});
    ASSERT_TRUE(result.status.ok());
    removed.insert(ids.begin(), ids.end());
  }
  writer.join();

  std::vector<std::string> expected;
  std::vector<std::int32_t> expectedIds;
  for (int i = 1; i <= kMessages; ++i) {
    // Expected messages come from the ids actually requested, not from every multiple of 3.
    if (removed.count(i) != 0) continue;
    expected.push_back("From ???@??? " + std::to_string(i) + "\r\n");
    expectedIds.push_back(i);
  }
  EXPECT_EQ(StoredMessages(mailbox_), expected);
  testing::StoredIndex index = testing::ReadIndex(mailbox_);
  EXPECT_TRUE(index.clean);
  // The counter reaches 150 even when message 150 itself was removed.
  EXPECT_EQ(index.lastId, kMessages);
  std::vector<std::int32_t> ids;
  for (const MailIndexRecord& record : index.records) ids.push_back(record.id);
  EXPECT_EQ(ids, expectedIds);
}

}  // namespace
}  // namespace ostrane
