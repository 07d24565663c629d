#pragma once

// The process's debug-output lines, handed to the channel by one thread of
// their own, so that no caller (a session thread, a GUI thread) ever waits for
// the channel's buffer. Lines keep their order.
//
// At most kMaxWaiting lines wait. When the capturer has not taken a line within
// the line's bound (a capturer stopped or stuck), the line is dropped, and so
// is every later one, until the capturer has taken the line waiting in the
// buffer; the next line written then says how many were dropped. Lines that do
// not fit the queue are dropped and counted the same way.
//
// The queue lives as long as the process. At exit, lines still waiting are
// written within a bound (FlushDebugOutput); a child made by fork() starts with
// an empty queue and a thread of its own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace ostrane {

class DebugOutputQueue {
 public:
  static constexpr std::size_t kMaxWaiting = 1024;

  static DebugOutputQueue& Instance();

  // Queues the line and returns at once; the thread starts with the first line.
  void Write(std::string text, std::chrono::milliseconds bound);
  // Waits at most `bound` until no line waits or is being written. False when
  // lines were still waiting at the end of the bound.
  bool Flush(std::chrono::milliseconds bound);

  struct Counts {
    std::uint64_t written = 0;  // lines handed to the capturer
    std::uint64_t dropped = 0;  // lines dropped while a capturer owned the channel
  };
  Counts Totals();

 private:
  struct Line {
    std::string text;
    std::chrono::milliseconds bound;
  };

  DebugOutputQueue();
  void Run();
  // Drops every waiting line, counting it.
  void DropWaiting();
  std::string DroppedLine();
  void AfterForkInChild();

  std::mutex mutex_;
  std::condition_variable wake_;  // lines to write
  std::condition_variable idle_;  // nothing waiting or being written
  std::deque<Line> waiting_;
  bool writing_ = false;
  bool threadStarted_ = false;
  bool stalled_ = false;          // the capturer has not taken the line in its buffer
  std::uint64_t unreported_ = 0;  // dropped and not yet told to the capturer
  Counts totals_;
};

// Writes the lines still waiting, waiting at most `bound` for them.
void FlushDebugOutput(std::chrono::milliseconds bound = std::chrono::seconds(1));

}  // namespace ostrane
