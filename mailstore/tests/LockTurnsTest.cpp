#include "mailstore/LockTurns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

// Turns at one lock come in the order they were asked for; one that waits
// past its limit gets none and keeps no one behind it waiting; other locks'
// turns are free meanwhile.
TEST(LockTurnsTest, TurnsComeInOrderAndAWaiterThatGivesUpLeavesTheLine) {
  LockTurns& turns = LockTurns::OfProcess();
  LockTurns::Turn first;
  ASSERT_TRUE(turns.Take("/turns/a", 0ms, first));

  LockTurns::Turn other;
  EXPECT_TRUE(turns.Take("/turns/b", 0ms, other));
  LockTurns::Turn late;
  EXPECT_FALSE(turns.Take("/turns/a", 20ms, late));
  EXPECT_EQ(turns.Asked("/turns/a"), 1u);

  std::mutex mutex;
  std::vector<int> served;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      LockTurns::Turn turn;
      EXPECT_TRUE(turns.Take("/turns/a", 60s, turn));
      std::lock_guard<std::mutex> lock(mutex);
      served.push_back(i);
    });
    // Each waiter in line before the next one asks.
    for (auto end = std::chrono::steady_clock::now() + 20s;
         turns.Asked("/turns/a") < static_cast<std::size_t>(i + 2) && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(1ms);
    }
  }
  first.End();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(served, (std::vector<int>{0, 1, 2}));
}

// A stop ends a wait for a turn at once, as it ends a wait for a file lock.
TEST(LockTurnsTest, StopEndsTheWait) {
  LockTurns& turns = LockTurns::OfProcess();
  LockTurns::Turn held;
  ASSERT_TRUE(turns.Take("/turns/c", 0ms, held));
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  LockTurns::Turn waiting;
  EXPECT_FALSE(turns.Take("/turns/c", 600s, waiting, &stop));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 300s);
  stopper.join();
  EXPECT_EQ(turns.Asked("/turns/c"), 1u);
}

}  // namespace
}  // namespace ostrane
