#pragma once

// Lines for the debug-output channel written from a thread of this object's
// own, so that the caller (a GUI thread) never waits for the channel's buffer.
// Lines keep their order. At most kMaxWaiting lines wait; later ones are
// dropped, as the channel drops a line its capturer does not take in time.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace ostrane {

class DebugOutputQueue {
 public:
  static constexpr std::size_t kMaxWaiting = 256;

  DebugOutputQueue() = default;
  // Writes the lines still waiting (each within the channel's own bound), then
  // ends the thread.
  ~DebugOutputQueue();
  DebugOutputQueue(const DebugOutputQueue&) = delete;
  DebugOutputQueue& operator=(const DebugOutputQueue&) = delete;

  // Queues the line and returns at once; the thread starts with the first line.
  void Write(std::string text);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> waiting_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace ostrane
