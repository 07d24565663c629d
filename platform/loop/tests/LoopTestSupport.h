#pragma once

#include <chrono>
#include <functional>

#include "platform/loop/EventLoop.h"

namespace ostrane::testing_support {

// Runs rounds of `loop` until `done` holds or five seconds pass (real time).
inline bool RunUntil(EventLoop& loop, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop.RunOnce(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace ostrane::testing_support
