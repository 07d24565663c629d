#include "platform/diag/DebugOutputQueue.h"

#include "platform/diag/DebugOutput.h"

#include <utility>

namespace ostrane {

DebugOutputQueue::~DebugOutputQueue() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void DebugOutputQueue::Write(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= kMaxWaiting) return;
    waiting_.push_back(std::move(text));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

void DebugOutputQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // ending, and everything written
    std::string text = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    OutputDebugString(text);
    lock.lock();
  }
}

}  // namespace ostrane
