#include <chrono>

#include <gtest/gtest.h>

#include "platform/loop/EventLoop.h"

namespace ostrane {
namespace {

using namespace std::chrono_literals;

class Counter : public MessageTarget {
 public:
  int fired = 0;
  LRESULT WindowProc(unsigned message, WPARAM, LPARAM) override {
    if (message == WM_TIMER && ++fired == 3) PostQuitMessage(0);
    return 0;
  }
};

TEST(RealTimeTimerTest, RepeatingTimerKeepsItsIntervalOnTheRealClock) {
  EventLoop loop;
  Counter counter;
  auto start = std::chrono::steady_clock::now();
  loop.SetTimer(&counter, 1, 50ms);
  loop.Run();
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(counter.fired, 3);
  EXPECT_GE(elapsed, 150ms);  // never early; how late a loaded machine makes it is not the timer's doing
}

}  // namespace
}  // namespace ostrane
