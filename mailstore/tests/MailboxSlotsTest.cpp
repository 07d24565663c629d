#include "mailstore/MailboxSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

// Waits (generously) until `condition` holds.
template <typename Condition>
bool Eventually(Condition condition) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// The budget follows the descriptor limit as it is now: half of it, three
// descriptors a mailbox.
TEST(MailboxSlotsTest, BudgetIsHalfTheDescriptorLimitInMailboxes) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_max, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::size_t capacity = MailboxSlots().Capacity();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(capacity, lowered.rlim_cur / 2 / MailboxSlots::kDescriptorsPerMailbox);
}

// A request larger than the budget takes the whole budget, once nobody else
// holds any of it; a request waiting in line is not passed by smaller ones
// behind it, and one that waits past its limit gets nothing and leaves the
// line to the next.
TEST(MailboxSlotsTest, RequestsAreServedWholeAndInTurn) {
  MailboxSlots slots(10);
  MailboxSlots::Held small;
  ASSERT_TRUE(slots.Take(3, 0ms, small));
  EXPECT_EQ(small.Count(), 3u);

  MailboxSlots::Held late;
  EXPECT_FALSE(slots.Take(9, 30ms, late));  // 3 + 9 > 10
  EXPECT_EQ(late.Count(), 0u);

  std::atomic<bool> bigServed{false};
  std::thread big([&] {
    MailboxSlots::Held held;
    EXPECT_TRUE(slots.Take(1000, 60s, held));
    EXPECT_EQ(held.Count(), 10u);
    bigServed = true;
  });
  ASSERT_TRUE(Eventually([&] { return slots.Waiting() == 1; }));
  std::atomic<bool> smallerServed{false};
  std::thread smaller([&] {
    MailboxSlots::Held held;
    EXPECT_TRUE(slots.Take(1, 60s, held));
    smallerServed = true;
  });
  ASSERT_TRUE(Eventually([&] { return slots.Waiting() == 2; }));
  std::this_thread::sleep_for(50ms);
  // One slot is free for the smaller request, but the large one came first.
  EXPECT_FALSE(bigServed);
  EXPECT_FALSE(smallerServed);
  small.Release();
  EXPECT_TRUE(Eventually([&] { return bigServed && smallerServed.load(); }));
  big.join();
  smaller.join();
  EXPECT_EQ(slots.InUse(), 0u);
}

}  // namespace
}  // namespace ostrane
