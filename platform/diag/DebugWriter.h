#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "platform/diag/DebugChannel.h"
#include "platform/diag/UniqueFd.h"

namespace ostrane {

// The writing side of this process's debug-output channel. What one line finds
// (the channel names, the descriptor probed for an owning capturer, the open
// objects of that capturer) is kept for the next line, so that a line costs one
// lock probe when no capturer runs. It is found afresh when the run directory
// setting changes, when a capturer (a new one, or none) removes the objects the
// kept ones refer to, and when the owner lock file has been replaced (looked
// for at most every kReplacedLockCheck while nobody owns the file held open).
class DebugWriter {
 public:
  static constexpr std::chrono::milliseconds kReplacedLockCheck{100};

  static DebugWriter& Instance();

  enum class Result {
    kWritten,     // the line is in the buffer, for the capturer to take
    kNoCapturer,  // nobody captures: the line is dropped
    kTimedOut,    // the buffer did not become free within the bound: dropped
  };

  // Waits at most `bound` for the buffer and writes the line into it. Only the
  // debug-output queue's own thread calls this (OutputDebugString queues).
  Result Write(const std::string& text, std::chrono::milliseconds bound);
  // The same with the text made once the buffer is held, so that it can tell
  // what happened up to that moment.
  Result Write(const std::function<std::string()>& makeText, std::chrono::milliseconds bound);
  // How often the calling thread has waited for the channel's buffer.
  static unsigned long long WaitsOfThisThread();
  // True when a capturer owns the channel now.
  bool Captured();

 private:
  struct Channel;

  DebugWriter();
  // The objects of the capturer owning the channel now; null when none does.
  std::shared_ptr<Channel> CurrentChannel(std::chrono::steady_clock::time_point now);
  // The same answer from the kept state alone (any number of threads at once),
  // or nullopt when the kept state has to be brought up to date first.
  std::optional<std::shared_ptr<Channel>> KeptChannel(const char* runDirSetting,
                                                      std::chrono::steady_clock::time_point now) const;
  bool SameRunDirSetting(const char* runDirSetting) const;
  void FollowRunDirSetting(const char* runDirSetting);
  bool CapturerPresent(std::chrono::steady_clock::time_point now);

  // Guards everything below up to turn_: shared while a line only reads the
  // kept state, exclusive while bringing it up to date.
  mutable std::shared_mutex cacheMutex_;
  bool settingKnown_ = false;
  std::optional<std::string> runDirSetting_;
  debug_channel::Names names_;
  UniqueFd ownerLock_;
  std::chrono::steady_clock::time_point nextReplacedCheck_{};
  std::shared_ptr<Channel> channel_;

  // Threads of this process take turns for the buffer here; processes take
  // turns on the writer lock file. Timed, so a writer never waits past its bound.
  std::timed_mutex turn_;
};

}  // namespace ostrane
