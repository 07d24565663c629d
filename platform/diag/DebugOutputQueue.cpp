#include "platform/diag/DebugOutputQueue.h"

#include "platform/diag/DebugOutput.h"
#include "platform/diag/DebugWriter.h"

#include <cstdlib>
#include <pthread.h>
#include <thread>
#include <utility>

namespace ostrane {

DebugOutputQueue& DebugOutputQueue::Instance() {
  // Never destroyed: threads may still write while the process exits.
  static DebugOutputQueue* const queue = new DebugOutputQueue;
  return *queue;
}

DebugOutputQueue::DebugOutputQueue() {
  // The mutex is held only for moments, never while the channel is waited
  // for, so fork() waits for it at most that long and the child finds it free.
  ::pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                   [] { Instance().AfterForkInChild(); });
  std::atexit([] { FlushDebugOutput(); });
}

void DebugOutputQueue::AfterForkInChild() {
  // The parent's writing thread does not exist here; its lines are the parent's.
  waiting_.clear();
  writing_ = false;
  threadStarted_ = false;
  stalled_ = false;
  unreported_ = 0;
  mutex_.unlock();
}

void DebugOutputQueue::Write(std::string text, std::chrono::milliseconds bound) {
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= kMaxWaiting) {
      ++unreported_;
      ++totals_.dropped;
      return;
    }
    waiting_.push_back(Line{std::move(text), bound});
    if (!threadStarted_) {
      threadStarted_ = true;
      std::thread([this] { Run(); }).detach();
    }
  }
  wake_.notify_one();
}

bool DebugOutputQueue::Flush(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // A stalled channel drops what waits, so a flush then ends at once.
  return idle_.wait_for(lock, bound, [this] { return waiting_.empty() && !writing_; });
}

DebugOutputQueue::Counts DebugOutputQueue::Totals() {
  std::lock_guard lock(mutex_);
  return totals_;
}

void DebugOutputQueue::DropWaiting() {
  unreported_ += waiting_.size();
  totals_.dropped += waiting_.size();
  waiting_.clear();
}

// Made once the buffer is held, so it counts every line dropped until then.
std::string DebugOutputQueue::DroppedLine() {
  std::lock_guard lock(mutex_);
  if (stalled_) DropWaiting();
  const std::uint64_t dropped = std::exchange(unreported_, 0);
  stalled_ = false;
  return "Debug output: " + std::to_string(dropped) + " lines dropped while the capturer was not reading";
}

void DebugOutputQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !waiting_.empty() || unreported_ > 0; });
    writing_ = true;
    // Lines dropped because the queue was full came after those waiting, so
    // they are told of after them; a stalled channel drops what waits.
    if (stalled_ || (waiting_.empty() && unreported_ > 0)) {
      // Waits for the capturer to take the line in its buffer, dropping
      // whatever comes meanwhile, then tells how many went.
      lock.unlock();
      const auto result = DebugWriter::Instance().Write([this] { return DroppedLine(); }, kDebugWriteBound);
      lock.lock();
      if (result == DebugWriter::Result::kWritten) {
        ++totals_.written;
      } else if (result == DebugWriter::Result::kNoCapturer) {
        unreported_ = 0;  // nobody left to tell
        stalled_ = false;
      } else {
        stalled_ = true;
        DropWaiting();
      }
    } else {
      Line line = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      const auto result = DebugWriter::Instance().Write(line.text, line.bound);
      lock.lock();
      if (result == DebugWriter::Result::kWritten) {
        ++totals_.written;
      } else if (result == DebugWriter::Result::kTimedOut) {
        stalled_ = true;
        ++unreported_;
        ++totals_.dropped;
        DropWaiting();
      }
    }
    writing_ = false;
    if (waiting_.empty()) idle_.notify_all();
  }
}

void FlushDebugOutput(std::chrono::milliseconds bound) { DebugOutputQueue::Instance().Flush(bound); }

}  // namespace ostrane
