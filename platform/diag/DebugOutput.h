#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ostrane {

// The debug-output channel: one shared 4096-byte buffer (the writer's pid in
// the first 4 bytes, then NUL-terminated text), a "buffer ready" and a "data
// ready" named semaphore. The objects are scoped by the run directory, so
// every run directory has its own channel.

// How long the process's debug-output thread waits for the capturer to free
// the buffer before it drops a line (and the lines after it, see DebugOutputQueue.h).
inline constexpr std::chrono::milliseconds kDebugWriteBound{100};

// Longest text one line carries; longer text is cut.
inline constexpr std::size_t kDebugTextMax = 4096 - 4 - 1;

// Hands `text` to the capturer of this run directory's channel and returns at
// once, never waiting for the channel: nothing happens when no capturer runs;
// otherwise the line is queued for the process's debug-output thread, which
// waits at most `bound` for the buffer.
void OutputDebugString(const std::string& text);
void OutputDebugString(const std::string& text, std::chrono::milliseconds bound);

// Whether a capturer of this run directory's channel runs now, so that a line
// written now would reach it. Writers whose lines cost work to build (formatted
// trace lines) ask first and build nothing while nobody captures.
bool DebugOutputCaptured();

struct DebugLine {
  pid_t pid;
  std::string text;   // as written (up to its NUL), not cut at line ends
};

// How a capture start went: started, refused because another capturer owns
// the channel, or failed while setting up an object (which one, and errno).
struct DebugCaptureStart {
  enum class Result { Started, OwnedByAnother, SetupFailed };
  enum class Step { None, SyncObject, Mapping, View };

  Result result = Result::Started;
  Step failedStep = Step::None;
  int error = 0;

  explicit operator bool() const { return result == Result::Started; }
};

// The low-level capturer. The first capturer of a run directory owns the
// channel (an open-file-description lock on a lock file, released by the
// kernel even on SIGKILL); any other finds it owned and captures nothing.
// Lines are handed to `onLine` on the capture thread.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();   // stops
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  // Starts capturing unless already running. `onEnded`, when given, is called
  // on the capture thread if the capture ends without Stop (its channel
  // objects failed); Stop is still needed afterwards to join the thread.
  DebugCaptureStart Start(std::function<void(const DebugLine&)> onLine,
                          std::function<void()> onEnded = nullptr);
  // Ends the capture thread (promptly) and gives the channel up. Idempotent.
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  struct Channel;
  void CaptureLoop();

  std::unique_ptr<Channel> channel_;
  std::function<void(const DebugLine&)> onLine_;
  std::function<void()> onEnded_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace ostrane
