#include "serverhost/ConsoleNotifier.h"

#include "platform/base/Paths.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/Clock.h"
#include "serverhost/ServerMessages.h"
#include "serverhost/TraceLog.h"

#include <chrono>
#include <cstdlib>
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
    std::optional<WindowRef> console = FindOwnWindow(kConsoleWindowTitle);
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
// drops.
//
// The outbox lives until the process ends (a session thread may still post
// while the process exits); at exit what is queued is still handed over, for
// kExitWait at most.
class ConsoleOutbox {
 public:
  static constexpr std::size_t kLimit = 10000;
  static constexpr std::chrono::seconds kRoomWait{2};
  static constexpr std::chrono::seconds kExitWait{1};

  // False, with a trace line, when the outbox is full.
  bool Add(const WindowRef& console, const Msg& m) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (queue_.size() >= kLimit) {
        lock.unlock();  // the trace may wait for the debug channel
        TraceDropped(m, "too many wait for it.");
        return false;
      }
      queue_.push_back(Entry{console, m});
      if (!started_) {
        std::thread([this] { Run(); }).detach();
        std::atexit([] { Outbox().Flush(); });
        started_ = true;
      }
    }
    changed_.notify_all();
    return true;
  }

  // Waits until every queued message is handed over or dropped, kExitWait at most.
  void Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    exiting_ = true;
    changed_.wait_for(lock, kExitWait, [this] { return queue_.empty() && !delivering_; });
  }

  static ConsoleOutbox& Outbox() {
    static auto* outbox = new ConsoleOutbox;  // never destroyed: see above
    return *outbox;
  }

 private:
  struct Entry {
    WindowRef console;
    Msg message;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty(); });
      const Entry entry = queue_.front();
      queue_.pop_front();
      delivering_ = true;
      const bool exiting = exiting_;
      lock.unlock();
      Deliver(entry, exiting);
      lock.lock();
      delivering_ = false;
      changed_.notify_all();
    }
  }

  // At exit a message gets the one short wait of a post.
  static void Deliver(const Entry& entry, bool exiting) {
    const Msg& m = entry.message;
    const auto giveUp = std::chrono::steady_clock::now() + (exiting ? std::chrono::seconds(0) : kRoomWait);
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
  std::condition_variable changed_;
  std::deque<Entry> queue_;
  bool started_ = false;
  bool delivering_ = false;
  bool exiting_ = false;
};

}  // namespace

bool PostToConsole(unsigned message, WPARAM wParam, LPARAM lParam) {
  auto console = Lookup().Find();
  if (!console) return false;
  return ConsoleOutbox::Outbox().Add(*console, Msg{nullptr, message, wParam, lParam});
}

}  // namespace ostrane
