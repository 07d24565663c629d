/*
 * Clock::Get returns the clock published by Install, or a function-local SystemClock when none is
 * installed. Install swaps the pointer atomically and wakes every loop so each recomputes its
 * timer wait. ManualClock keeps steady and calendar time as atomic millisecond counters that move
 * only through Advance and SetTime.
 */
#include "platform/loop/Clock.h"

#include <ctime>

#include "platform/loop/EventLoop.h"

namespace ostrane {

namespace {

SystemClock& RealClock() {
  static SystemClock clock;
  return clock;
}

std::atomic<Clock*> installed{nullptr};

using std::chrono::milliseconds;
using std::chrono::steady_clock;

}  // namespace

Clock& Clock::Get() {
  // Acquire pairs with the release store in Install, so a clock built before Install is seen fully
  // constructed.
  Clock* c = installed.load(std::memory_order_acquire);
  return c ? *c : RealClock();
}

void Clock::Install(Clock* c) {
  installed.store(c, std::memory_order_release);
  EventLoop::WakeAll();
}

steady_clock::time_point SystemClock::Now() const { return steady_clock::now(); }

std::int32_t SystemClock::Time() const { return static_cast<std::int32_t>(std::time(nullptr)); }

ManualClock::ManualClock()
    : nowMs_(std::chrono::duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()),
      timeMs_(static_cast<std::int64_t>(std::time(nullptr)) * 1000) {}

steady_clock::time_point ManualClock::Now() const {
  return steady_clock::time_point(milliseconds(nowMs_.load()));
}

// Integer division truncates: 1500 ms reads as 1 second.
std::int32_t ManualClock::Time() const { return static_cast<std::int32_t>(timeMs_.load() / 1000); }

void ManualClock::Advance(milliseconds d) {
  nowMs_ += d.count();
  timeMs_ += d.count();
  EventLoop::WakeAll();
}

// Loops are not woken here, because timers read only Now().
void ManualClock::SetTime(std::int32_t t) { timeMs_ = static_cast<std::int64_t>(t) * 1000; }

}  // namespace ostrane
