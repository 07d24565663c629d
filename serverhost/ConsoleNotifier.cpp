#include "serverhost/ConsoleNotifier.h"

#include "platform/base/Paths.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/Clock.h"
#include "serverhost/ServerMessages.h"
#include "serverhost/TraceLog.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace ostrane {
namespace {

// Where the console was found last, so that every new session does not list
// the window directory: the answer is kept while the directory is unchanged
// (no window registered or removed since) and for at most a second, and
// dropped when posting to it fails.
class ConsoleLookup {
 public:
  std::optional<WindowRef> Find() {
    const std::string dir = (RunDir() / "windows").string();
    struct stat info {};
    const bool listed = ::stat(dir.c_str(), &info) == 0;
    const auto now = Clock::Get().Now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (valid_ && listed && dir == dir_ && info.st_mtim.tv_sec == changed_.tv_sec &&
          info.st_mtim.tv_nsec == changed_.tv_nsec && now - foundAt_ < kLongest) {
        return console_;
      }
    }
    std::optional<WindowRef> console = FindWindow(kConsoleWindowTitle);
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = listed;
    dir_ = dir;
    changed_ = info.st_mtim;
    foundAt_ = now;
    console_ = console;
    return console;
  }

  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = false;
  }

 private:
  static constexpr std::chrono::seconds kLongest{1};
  std::mutex mutex_;
  bool valid_ = false;
  std::string dir_;
  timespec changed_{};
  std::chrono::steady_clock::time_point foundAt_{};
  std::optional<WindowRef> console_;
};

ConsoleLookup& Lookup() {
  static ConsoleLookup lookup;
  return lookup;
}

void TraceDropped(const Msg& m, const char* why) {
  WriteFrameLog("Message %#x (%lu, %ld) to the console dropped: %s", m.message, static_cast<unsigned long>(m.wParam),
                static_cast<long>(m.lParam), why);
}

// The notifications on their way to the console, in the order they were
// posted, and the one thread that hands them over. A burst of sessions that
// open or close at once meets a console queue of a few messages (the kernel's
// net.unix.max_dgram_qlen) that the console empties as fast as it gets the
// processor, which a thousand busy session threads can keep from it for far
// longer than any session should wait. So no session waits: the thread waits
// for room instead, up to kRoomWait a message, and traces what it finally
// drops. At the end of the process what is queued is still handed over, with
// the short wait of a post only.
class ConsoleOutbox {
 public:
  static constexpr std::size_t kLimit = 10000;
  static constexpr std::chrono::seconds kRoomWait{2};

  ~ConsoleOutbox() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // False, with a trace line, when the outbox is full.
  bool Add(const WindowRef& console, const Msg& m) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return false;
      if (queue_.size() >= kLimit) {
        TraceDropped(m, "too many wait for it.");
        return false;
      }
      queue_.push_back(Entry{console, m});
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    queued_.notify_one();
    return true;
  }

 private:
  struct Entry {
    WindowRef console;
    Msg message;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping with nothing left
      const Entry entry = queue_.front();
      queue_.pop_front();
      const bool stopping = stopping_;
      lock.unlock();
      Deliver(entry, stopping);
      lock.lock();
    }
  }

  static void Deliver(const Entry& entry, bool stopping) {
    const Msg& m = entry.message;
    const auto giveUp = std::chrono::steady_clock::now() + (stopping ? std::chrono::milliseconds(0) : kRoomWait);
    do {
      if (PostMessage(entry.console, m.message, m.wParam, m.lParam)) return;
      // Gone: nothing to tell. Still there: its queue stayed full; try again.
      if (GetWindowThreadProcessId(entry.console) == 0) {
        Lookup().Forget();
        return;
      }
    } while (std::chrono::steady_clock::now() < giveUp);
    Lookup().Forget();
    TraceDropped(m, "its queue stayed full.");
  }

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Entry> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

ConsoleOutbox& Outbox() {
  static ConsoleOutbox outbox;
  return outbox;
}

}  // namespace

bool PostToConsole(unsigned message, WPARAM wParam, LPARAM lParam) {
  auto console = Lookup().Find();
  if (!console) return false;
  return Outbox().Add(*console, Msg{nullptr, message, wParam, lParam});
}

}  // namespace ostrane
