#include "mailstore/AppendGroups.h"
#include "mailstore/MailboxAppendAll.h"

#include "mailstore/tests/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace ostrane {
namespace {

using testing::IndexBytes;
using testing::ReadBytes;
using testing::StoredMessages;
using testing::WriteBytes;

class GroupCommitTest : public ::testing::Test {
 protected:
  MailboxFile Box(const std::string& user) const { return testing::MailboxIn(dir_, user); }

  // A delivery of `text` to `mailboxes`, kept alive with what it points to.
  struct Delivery {
    Delivery(std::vector<MailboxFile> to, std::string body) : mailboxes(std::move(to)), text(std::move(body)) {
      for (std::size_t i = 0; i < mailboxes.size(); ++i) order.push_back(i);
      std::sort(order.begin(), order.end(),
                [&](std::size_t a, std::size_t b) { return mailboxes[a].LockPath() < mailboxes[b].LockPath(); });
      message = MessageSource::Bytes(text);
      EXPECT_TRUE(message.Open(source).ok());
      group.mailboxes = &mailboxes;
      group.order = &order;
      group.message = &message;
      group.source = &source;
    }
    std::vector<MailboxFile> mailboxes;
    std::string text;
    std::vector<std::size_t> order;
    MessageSource message = MessageSource::Bytes("");
    MessageSource::Opened source;
    GroupDelivery group;
  };

  static void Commit(std::vector<Delivery*> deliveries) {
    std::vector<GroupDelivery*> group;
    for (Delivery* delivery : deliveries) group.push_back(&delivery->group);
    CommitGroup(group);
  }

  testing::ScopedTempDir dir_;
};

// Deliveries that share mailboxes are committed at once: each mailbox holds
// each message once, in the order of the deliveries, after what it held, with
// ids and offsets that follow one another.
TEST_F(GroupCommitTest, DeliveriesSharingMailboxesAreCommittedTogetherInTheirOrder) {
  const MailboxFile a = Box("a"), b = Box("b"), c = Box("c");
  ASSERT_TRUE(AppendMessage(a, MessageSource::Bytes("earlier\r\n"), LockWait::Once()).status.ok());
  Delivery one({a, b}, "one\r\n"), two({c, b}, "two\r\n"), three({a, c}, "three\r\n");
  Commit({&one, &two, &three});
  EXPECT_TRUE(one.group.committed && two.group.committed && three.group.committed);
  EXPECT_EQ(StoredMessages(a), (std::vector<std::string>{"earlier\r\n", "one\r\n", "three\r\n"}));
  EXPECT_EQ(StoredMessages(b), (std::vector<std::string>{"one\r\n", "two\r\n"}));
  EXPECT_EQ(StoredMessages(c), (std::vector<std::string>{"two\r\n", "three\r\n"}));
  for (const MailboxFile& box : {a, b, c}) {
    const testing::StoredIndex index = testing::ReadIndex(box);
    EXPECT_TRUE(index.clean) << box.IndexPath();
    EXPECT_EQ(index.lastId, static_cast<std::int32_t>(index.records.size()));
  }
  // Every lock was let go.
  MailboxLock probe;
  for (const MailboxFile& box : {a, b, c}) EXPECT_TRUE(probe.Acquire(box, MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
}

// A delivery whose mailbox another holds is left out, with no copy anywhere,
// and never holds up the others; a failure in one mailbox takes back every
// copy of the group, so that each can be delivered alone.
TEST_F(GroupCommitTest, ABusyMailboxLeavesOutItsDeliveryAndAFailureTakesBackTheWholeGroup) {
  const MailboxFile a = Box("a"), b = Box("b"), c = Box("c"), zed = Box("zed");
  {
    MailboxLock held;
    ASSERT_TRUE(held.Acquire(b, MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
    Delivery blocked({a, b}, "blocked\r\n"), free({c, a}, "free\r\n");
    Commit({&blocked, &free});
    EXPECT_FALSE(blocked.group.committed);
    EXPECT_TRUE(free.group.committed);
    EXPECT_EQ(StoredMessages(a), std::vector<std::string>{"free\r\n"});
    EXPECT_EQ(StoredMessages(c), std::vector<std::string>{"free\r\n"});
    EXPECT_EQ(ReadBytes(b.TextPath()), "");
  }

  // "zed" cannot grow (its ids are used up); "b" is new and goes back to empty.
  WriteBytes(zed.IndexPath(), IndexBytes({{1, 9, 9, std::numeric_limits<std::int32_t>::max()}},
                                         std::numeric_limits<std::int32_t>::max()));
  WriteBytes(zed.TextPath(), "123456789");
  const std::vector<std::string> before = {ReadBytes(a.TextPath()), ReadBytes(a.IndexPath()), ReadBytes(c.TextPath()),
                                           ReadBytes(c.IndexPath()), ReadBytes(zed.TextPath()), ReadBytes(zed.IndexPath())};
  Delivery fine({a, c}, "fine\r\n"), full({b, zed}, "full\r\n");
  Commit({&fine, &full});
  EXPECT_FALSE(fine.group.committed);
  EXPECT_FALSE(full.group.committed);
  const std::vector<std::string> after = {ReadBytes(a.TextPath()), ReadBytes(a.IndexPath()), ReadBytes(c.TextPath()),
                                          ReadBytes(c.IndexPath()), ReadBytes(zed.TextPath()), ReadBytes(zed.IndexPath())};
  EXPECT_EQ(after, before);
  EXPECT_EQ(ReadBytes(b.TextPath()), "");
  EXPECT_EQ(ReadBytes(b.IndexPath()), "");

  // Delivered alone, the one that fits arrives and the other names its mailbox.
  EXPECT_TRUE(AppendMessageToAll({a, c}, MessageSource::Bytes("fine\r\n"), LockWait::Once()).status.ok());
  const AppendAllResult alone = AppendMessageToAll({b, zed}, MessageSource::Bytes("full\r\n"), LockWait::Once());
  EXPECT_EQ(alone.status.error, StoreError::kTooLarge);
  EXPECT_EQ(alone.failed, 1u);
}

// Many threads delivering to overlapping mailboxes through one line with a
// small descriptor budget, while another holder keeps taking some of the
// locks: every message lands exactly once in each of its mailboxes, the
// indexes stay clean, and the budget is whole again at the end.
TEST_F(GroupCommitTest, ManyThreadsDeliveringThroughOneLineGetEveryCopyOnce) {
  constexpr int kThreads = 12;
  constexpr int kEach = 25;
  constexpr int kMailboxes = 10;
  std::vector<MailboxFile> all;
  for (int i = 0; i < kMailboxes; ++i) all.push_back(Box("u" + std::to_string(i)));
  MailboxSlots slots(9);
  AppendGroups groups(slots);
  std::mutex mutex;
  std::map<std::string, std::multiset<std::string>> expected;
  std::atomic<bool> done{false};
  std::thread holder([&] {
    std::mt19937 random(7);
    while (!done) {
      MailboxLock lock;
      if (lock.Acquire(all[random() % kMailboxes], MailboxLock::Mode::kExclusive, LockWait::Once()).ok()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < kEach; ++i) {
        std::vector<MailboxFile> to = all;
        std::shuffle(to.begin(), to.end(), random);
        to.erase(to.begin() + 1 + random() % 4, to.end());
        const std::string text = "t" + std::to_string(t) + "m" + std::to_string(i) + "\r\n";
        const AppendAllResult result =
            AppendMessageToAll(to, MessageSource::Bytes(text), LockWait::UpTo(std::chrono::seconds(60)), groups);
        ASSERT_TRUE(result.status.ok()) << StoreErrorName(result.status.error);
        std::lock_guard<std::mutex> lock(mutex);
        for (const MailboxFile& box : to) expected[box.TextPath()].insert(text);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  done = true;
  holder.join();
  for (const MailboxFile& box : all) {
    const std::vector<std::string> stored = StoredMessages(box);
    EXPECT_EQ(std::multiset<std::string>(stored.begin(), stored.end()), expected[box.TextPath()]) << box.TextPath();
    EXPECT_TRUE(testing::ReadIndex(box).clean) << box.IndexPath();
  }
  EXPECT_EQ(slots.InUse(), 0u);
}

// A line whose group holding a message of `heldLength` bytes is held up,
// while being written, until the test lets it go.
class HeldUpLine {
 public:
  explicit HeldUpLine(std::size_t heldLength)
      : groups_(slots_, [this, heldLength](const std::vector<GroupDelivery*>& group) {
          const bool holds = std::any_of(group.begin(), group.end(), [&](const GroupDelivery* delivery) {
            return delivery->source->length == static_cast<std::int64_t>(heldLength);
          });
          if (holds) {
            std::unique_lock<std::mutex> lock(mutex_);
            heldUp_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return release_; });
          }
          CommitGroup(group);
        }) {}

  AppendGroups& Groups() { return groups_; }
  MailboxSlots& Slots() { return slots_; }
  bool WaitUntilHeldUp() {
    return WaitFor([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      return heldUp_;
    });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    release_ = true;
    changed_.notify_all();
  }
  // Up to a minute.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool heldUp_ = false;
  bool release_ = false;
  MailboxSlots slots_{64};
  AppendGroups groups_;
};

AppendAllResult Deliver(AppendGroups& groups, const std::vector<MailboxFile>& to, const std::string& text,
                        const std::atomic<bool>* stop = nullptr) {
  LockWait wait = LockWait::UpTo(std::chrono::seconds(60));
  wait.stop = stop;
  return AppendMessageToAll(to, MessageSource::Bytes(text), wait, groups);
}

// While a group is being written, a delivery to other mailboxes is written at
// once beside it. One that shares a mailbox with it waits, and so does one
// that shares a mailbox only with a delivery waiting before it: neither
// overtakes, and each mailbox gets its messages in the order they came.
TEST_F(GroupCommitTest, GroupsOnOtherMailboxesAreWrittenBesideAndSharedMailboxesKeepTheLineOrder) {
  const MailboxFile m1 = Box("m1"), m2 = Box("m2"), m3 = Box("m3"), m4 = Box("m4");
  const std::string a(1000, 'a');  // the held-up group's message, known by its length
  HeldUpLine line(a.size());
  AppendGroups& groups = line.Groups();
  auto deliver = [&](std::vector<MailboxFile> to, const std::string& text) {
    return std::thread([&groups, to, text] { EXPECT_TRUE(Deliver(groups, to, text).status.ok()) << text; });
  };

  std::thread deliverA = deliver({m1}, a);
  ASSERT_TRUE(line.WaitUntilHeldUp());
  std::thread deliverC = deliver({m1, m4}, "C\r\n");  // meets the group being written
  EXPECT_TRUE(HeldUpLine::WaitFor([&] { return groups.InLine() == 1; }));
  std::thread deliverD = deliver({m4}, "D\r\n");  // meets only C, which waits before it
  EXPECT_TRUE(HeldUpLine::WaitFor([&] { return groups.InLine() == 2; }));
  std::atomic<bool> doneB{false};
  std::thread deliverB([&] {
    EXPECT_TRUE(Deliver(groups, {m2, m3}, "B\r\n").status.ok());
    doneB = true;
  });
  EXPECT_TRUE(HeldUpLine::WaitFor([&] { return doneB.load(); })) << "a delivery to other mailboxes waited for the group";
  EXPECT_EQ(groups.InLine(), 2u);
  EXPECT_TRUE(StoredMessages(m1).empty());
  EXPECT_TRUE(StoredMessages(m4).empty());
  line.LetGo();
  for (std::thread* thread : {&deliverA, &deliverB, &deliverC, &deliverD}) thread->join();

  EXPECT_EQ(StoredMessages(m1), (std::vector<std::string>{a, "C\r\n"}));
  EXPECT_EQ(StoredMessages(m2), std::vector<std::string>{"B\r\n"});
  EXPECT_EQ(StoredMessages(m3), std::vector<std::string>{"B\r\n"});
  EXPECT_EQ(StoredMessages(m4), (std::vector<std::string>{"C\r\n", "D\r\n"}));
  EXPECT_EQ(line.Slots().InUse(), 0u);
}

// A stop while a delivery waits in line withdraws it: it fails as busy at
// once, nothing of it is written, and the line goes on without it.
TEST_F(GroupCommitTest, AStopWithdrawsADeliveryWaitingInLine) {
  const MailboxFile m1 = Box("m1"), m2 = Box("m2");
  const std::string a(1000, 'a');
  HeldUpLine line(a.size());
  AppendGroups& groups = line.Groups();
  std::thread deliverA([&] { EXPECT_TRUE(Deliver(groups, {m1}, a).status.ok()); });
  ASSERT_TRUE(line.WaitUntilHeldUp());
  std::atomic<bool> stop{false};
  std::atomic<bool> doneC{false};
  AppendAllResult resultC;
  std::thread deliverC([&] {
    resultC = Deliver(groups, {m1, m2}, "C\r\n", &stop);
    doneC = true;
  });
  EXPECT_TRUE(HeldUpLine::WaitFor([&] { return groups.InLine() == 1; }));
  EXPECT_FALSE(doneC.load());
  stop = true;
  EXPECT_TRUE(HeldUpLine::WaitFor([&] { return doneC.load(); })) << "the stop did not end the wait";
  EXPECT_EQ(groups.InLine(), 0u);
  line.LetGo();
  deliverA.join();
  deliverC.join();
  EXPECT_EQ(resultC.status.error, StoreError::kBusy);
  EXPECT_EQ(StoredMessages(m1), std::vector<std::string>{a});
  EXPECT_TRUE(StoredMessages(m2).empty());
  EXPECT_EQ(line.Slots().InUse(), 0u);
}

}  // namespace
}  // namespace ostrane
