#include "mailstore/MailboxAppendAll.h"

#include "mailstore/tests/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <thread>

namespace ostrane {
namespace {

using testing::IndexBytes;
using testing::ReadBytes;
using testing::StoredMessages;
using testing::WriteBytes;

class MailboxAppendAllTest : public ::testing::Test {
 protected:
  MailboxFile Box(const std::string& user) const { return testing::MailboxIn(dir_, user); }
  // Each mailbox's text and index bytes, to compare before and after.
  std::vector<std::string> Files(const std::vector<MailboxFile>& boxes) const {
    std::vector<std::string> files;
    for (const MailboxFile& box : boxes) {
      files.push_back(ReadBytes(box.TextPath()));
      files.push_back(ReadBytes(box.IndexPath()));
    }
    return files;
  }

  testing::ScopedTempDir dir_;
};

// A mailbox whose lock another holder keeps, or one that cannot take the
// message: the others, before or after it in lock order, keep no copy, and
// their earlier messages stay as they were.
TEST_F(MailboxAppendAllTest, OneMailboxThatCannotTakeTheMessageLeavesNoCopyAnywhere) {
  const std::vector<MailboxFile> boxes = {Box("u3"), Box("postmaster"), Box("zed")};
  for (const MailboxFile& box : boxes) {
    ASSERT_TRUE(AppendMessage(box, MessageSource::Bytes("earlier\r\n"), LockWait::Once()).status.ok());
  }
  const std::vector<std::string> before = Files(boxes);

  MailboxLock held;
  ASSERT_TRUE(held.Acquire(boxes[1], MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
  int pauses = 0;
  LockWait wait{std::chrono::milliseconds(40), std::chrono::milliseconds(5),
                [&](std::chrono::milliseconds) { ++pauses; }};
  AppendAllResult result = AppendMessageToAll(boxes, MessageSource::Bytes("new\r\n"), wait);
  EXPECT_EQ(result.status.error, StoreError::kBusy);
  EXPECT_EQ(result.failed, 1u);
  EXPECT_GT(pauses, 0);
  EXPECT_EQ(Files(boxes), before);
  held.Release();

  // "zed" cannot grow (its ids are used up): checked after u3 and postmaster
  // took their copies, which are taken back.
  WriteBytes(boxes[2].IndexPath(), IndexBytes({{1, 9, 9, std::numeric_limits<std::int32_t>::max()}},
                                              std::numeric_limits<std::int32_t>::max()));
  const std::vector<std::string> full = Files(boxes);
  result = AppendMessageToAll(boxes, MessageSource::Bytes("new\r\n"), LockWait::Once());
  EXPECT_EQ(result.status.error, StoreError::kTooLarge);
  EXPECT_EQ(result.failed, 2u);
  EXPECT_EQ(Files(boxes), full);

  // A new account's files go back to empty.
  const std::vector<MailboxFile> fresh = {Box("new"), Box("zed")};
  EXPECT_FALSE(AppendMessageToAll(fresh, MessageSource::Bytes("new\r\n"), LockWait::Once()).status.ok());
  EXPECT_EQ(ReadBytes(fresh[0].TextPath()), "");
  EXPECT_EQ(ReadBytes(fresh[0].IndexPath()), "");
}

TEST_F(MailboxAppendAllTest, EveryMailboxGetsOneCopyOnceAllAreFree) {
  const std::vector<MailboxFile> boxes = {Box("b"), Box("a"), Box("b")};
  MailboxLock held;
  ASSERT_TRUE(held.Acquire(boxes[0], MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
  // The holder lets go while the append waits for it.
  LockWait wait{std::chrono::seconds(60), std::chrono::milliseconds(5), [&](std::chrono::milliseconds step) {
                  held.Release();
                  std::this_thread::sleep_for(step);
                }};
  ASSERT_TRUE(AppendMessageToAll(boxes, MessageSource::Bytes("hello\r\n"), wait).status.ok());
  EXPECT_EQ(StoredMessages(boxes[0]), std::vector<std::string>{"hello\r\n"});
  EXPECT_EQ(StoredMessages(boxes[1]), std::vector<std::string>{"hello\r\n"});
}

// A delivery waiting for a lock another process keeps does not keep the
// mailboxes before it from others for long: it lets go of them while it waits,
// and still delivers to all once the lock is free.
TEST_F(MailboxAppendAllTest, WaitForABusyLockDoesNotHoldTheOthersLong) {
  const MailboxFile a = Box("a");
  const MailboxFile b = Box("b");
  MailboxLock held;
  ASSERT_TRUE(held.Acquire(b, MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
  std::atomic<bool> done{false};
  std::thread delivery([&] {
    EXPECT_TRUE(AppendMessageToAll({a, b}, MessageSource::Bytes("both\r\n"), LockWait::UpTo(std::chrono::seconds(120)))
                    .status.ok());
    done = true;
  });
  // Once the delivery holds "a" and waits for "b", someone else appends to "a".
  bool aTaken = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !aTaken && std::chrono::steady_clock::now() < end;) {
    MailboxLock probe;
    aTaken = probe.Acquire(a, MailboxLock::Mode::kExclusive, LockWait::Once()).error == StoreError::kBusy;
  }
  EXPECT_TRUE(aTaken);
  const AppendResult other = AppendMessage(a, MessageSource::Bytes("other\r\n"), LockWait::UpTo(std::chrono::seconds(60)));
  EXPECT_TRUE(other.status.ok());
  EXPECT_FALSE(done);
  held.Release();
  delivery.join();
  EXPECT_EQ(StoredMessages(a).size(), 2u);
  EXPECT_EQ(StoredMessages(b), std::vector<std::string>{"both\r\n"});
}

// Two deliveries naming the same mailboxes in opposite orders never hold each
// other up, and every message lands in both.
TEST_F(MailboxAppendAllTest, DeliveriesToTheSameMailboxesInOppositeOrdersAllArrive) {
  constexpr int kEach = 40;
  const MailboxFile a = Box("a");
  const MailboxFile b = Box("b");
  auto deliver = [&](std::vector<MailboxFile> boxes, std::string text) {
    for (int i = 0; i < kEach; ++i) {
      const AppendAllResult result = AppendMessageToAll(boxes, MessageSource::Bytes(text), LockWait::UpTo(std::chrono::seconds(60)));
      EXPECT_TRUE(result.status.ok()) << StoreErrorName(result.status.error);
    }
  };
  std::thread first(deliver, std::vector<MailboxFile>{a, b}, "ab\r\n");
  std::thread second(deliver, std::vector<MailboxFile>{b, a}, "ba\r\n");
  first.join();
  second.join();
  EXPECT_EQ(StoredMessages(a).size(), 2u * kEach);
  EXPECT_EQ(StoredMessages(b).size(), 2u * kEach);
  EXPECT_TRUE(testing::ReadIndex(a).clean);
  EXPECT_TRUE(testing::ReadIndex(b).clean);
}

// A name planted in the domain directory in place of one of a mailbox's files
// (a FIFO that would never answer, a link to a device that would swallow the
// message) fails that delivery at once, with no copy anywhere, and never
// holds up a delivery to other mailboxes.
TEST_F(MailboxAppendAllTest, APlantedFifoOrDeviceFailsItsDeliveryAtOnceAndHoldsUpNoOther) {
  struct Planted {
    const char* what;
    std::string (MailboxFile::*path)() const;
    bool fifo;  // else a link to /dev/null
  };
  for (const Planted& planted : {Planted{"FIFO as the rewrite's text", &MailboxFile::NewTextPath, true},
                                 Planted{"FIFO as the index", &MailboxFile::IndexPath, true},
                                 Planted{"device as the text", &MailboxFile::TextPath, false},
                                 Planted{"FIFO as the lock", &MailboxFile::LockPath, true}}) {
    SCOPED_TRACE(planted.what);
    testing::ScopedTempDir dir;
    const MailboxFile a = testing::MailboxIn(dir, "a"), b = testing::MailboxIn(dir, "b"),
                      c = testing::MailboxIn(dir, "c");
    const std::string path = (b.*planted.path)();
    ASSERT_EQ(planted.fifo ? ::mkfifo(path.c_str(), 0600) : ::symlink("/dev/null", path.c_str()), 0);
    std::atomic<bool> done{false};
    AppendAllResult blocked;
    std::thread delivery([&] {
      blocked = AppendMessageToAll({a, b}, MessageSource::Bytes("ab\r\n"), LockWait::Once());
      done = true;
    });
    EXPECT_TRUE(AppendMessageToAll({c}, MessageSource::Bytes("c\r\n"), LockWait::Once()).status.ok());
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !done && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done) << "the delivery waits on the planted name";
    if (!done && planted.fifo) {
      // Let a reader stuck on the FIFO go, so that the test ends.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    delivery.join();
    EXPECT_FALSE(blocked.status.ok());
    EXPECT_EQ(blocked.failed, 1u);
    EXPECT_TRUE(StoredMessages(a).empty());
    EXPECT_EQ(StoredMessages(c), std::vector<std::string>{"c\r\n"});
  }
}

}  // namespace
}  // namespace ostrane
