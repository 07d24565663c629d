#include "serverhost/ConsoleNotifier.h"

#include "platform/base/Paths.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/Clock.h"
#include "serverhost/ServerMessages.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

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

}  // namespace

bool PostToConsole(unsigned message, WPARAM wParam, LPARAM lParam) {
  auto console = Lookup().Find();
  if (!console) return false;
  if (PostMessage(*console, message, wParam, lParam)) return true;
  // Gone or full: the next post looks again.
  Lookup().Forget();
  return false;
}

}  // namespace ostrane
