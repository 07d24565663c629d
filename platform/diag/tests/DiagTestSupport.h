/*
 * Gives the diagnostics tests the helper's path, a collector that a capture callback fills from
 * another thread while the test thread waits for a count of lines, and a timer for one call.
 */
#pragma once

// Shared by the diagnostics tests.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/diag/DebugOutput.h"
#include "testing/TestEnvironment.h"

namespace ostrane::testing {

using namespace std::chrono_literals;

inline std::filesystem::path Helper() { return TestBinDir() / "diag_helper"; }

// Collects what a capturer receives, for waiting on from the test thread.
class LineCollector {
 public:
  std::function<void(const DebugLine&)> Sink() {
    // The sink captures this, so the collector must outlive any capture that still calls it.
    return [this](const DebugLine& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      changed_.notify_all();
    };
  }
  std::vector<DebugLine> WaitFor(std::size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    // After a time-out it returns whatever has arrived, possibly fewer than count lines; callers
    // check the size.
    changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DebugLine> lines_;
};

template <typename F>
std::chrono::milliseconds TimeOf(F f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace ostrane::testing
