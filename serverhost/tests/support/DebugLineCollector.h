#pragma once

// Captures the debug-output channel of the current run directory for a test and
// lets it wait for lines.

#include "platform/diag/DebugOutput.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrane::testing {

class DebugLineCollector {
 public:
  // Starts capturing; throws when the channel cannot be owned.
  DebugLineCollector();
  ~DebugLineCollector();

  // The first captured line (from the start) that satisfies `match`, waiting at most `timeout`.
  std::optional<DebugLine> WaitFor(const std::function<bool(const DebugLine&)>& match,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::optional<DebugLine> WaitForText(const std::string& text,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::vector<DebugLine> Lines();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DebugLine> lines_;
  DebugCapture capture_;
};

}  // namespace ostrane::testing
