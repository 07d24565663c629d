#include "serverhost/tests/support/DebugLineCollector.h"

#include <stdexcept>

namespace ostrane::testing {

DebugLineCollector::DebugLineCollector() {
  const auto started = capture_.Start([this](const DebugLine& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  });
  if (!started) throw std::runtime_error("cannot capture the debug channel");
}

DebugLineCollector::~DebugLineCollector() { capture_.Stop(); }

std::optional<DebugLine> DebugLineCollector::WaitFor(const std::function<bool(const DebugLine&)>& match,
                                                     std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<DebugLine> found;
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& line : lines_) {
      if (match(line)) {
        found = line;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<DebugLine> DebugLineCollector::WaitForText(const std::string& text,
                                                         std::chrono::milliseconds timeout) {
  return WaitFor([&](const DebugLine& line) { return line.text == text; }, timeout);
}

std::vector<DebugLine> DebugLineCollector::Lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

}  // namespace ostrane::testing
