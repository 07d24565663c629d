#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace ostrane {

// One process-wide injectable clock. Timers of every EventLoop and every
// "seconds since 1970" reading of the servers go through Clock::Get().
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point Now() const = 0;  // for timers
  virtual std::int32_t Time() const = 0;                          // seconds since 1970, like time()

  static Clock& Get();            // the installed clock (default: the real one)
  static void Install(Clock* c);  // nullptr restores the real clock; wakes every loop
};

// The real clock: steady_clock and time().
class SystemClock : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() const override;
  std::int32_t Time() const override;
};

// A clock that moves only when told to. Advance() moves both Now() and Time()
// and wakes every EventLoop so each recomputes its timers; a test then calls
// RunOnce() on the loop (or lets a running loop pick the timers up). Loops
// never busy-wait on a ManualClock: they sleep until woken.
// Safe to read from any thread.
class ManualClock : public Clock {
 public:
  ManualClock();  // starts at the real steady time and the real time()
  std::chrono::steady_clock::time_point Now() const override;
  std::int32_t Time() const override;
  void Advance(std::chrono::milliseconds d);
  void SetTime(std::int32_t t);  // sets Time() only; Now() is unchanged

 private:
  std::atomic<std::int64_t> nowMs_;   // steady time, milliseconds since the steady epoch
  std::atomic<std::int64_t> timeMs_;  // calendar time, milliseconds since 1970
};

// Installs a clock for the life of the object and restores the real one after.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) { Clock::Install(&c); }
  ~ScopedClock() { Clock::Install(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace ostrane
