#pragma once

// Every wait of the GUI programs, by name, in one small type that tests shorten.
// A wait is always a single-shot timer on the GUI thread's event loop: the GUI
// thread never sleeps and never blocks on the network or on another process.

#include <chrono>
#include <functional>

class QObject;

namespace ostrane::gui {

using std::chrono::milliseconds;

struct Durations {
  milliseconds splash{5000};             // the splash window's life
  milliseconds serverStopGrace{5000};    // a server's time to end after WM_CLOSE before it is killed
  milliseconds statusRefresh{1000};      // the one-second refresh timers
  milliseconds eventLogPurgeSettle{2000};  // pause after the Event Log is emptied, before it is reread
  milliseconds reportStep{500};          // pause between the lines of a stepped report
  milliseconds shortPause{200};          // short settle pauses
  milliseconds retryPause{1000};         // pause before retrying a busy resource
  milliseconds installStart{1000};       // the installation's progress dialog shows before it works
  milliseconds consoleNotifyDelay{5000};  // a new domain's rows settle before the console is told
  milliseconds animationFrame{100};      // one frame of a wizard's animation
  milliseconds linkStepPause{200};       // administration link: pause after each login step
  milliseconds linkConnectedPause{500};  // administration link: pause after the login, before the sheet opens
  milliseconds linkQuitPause{1000};      // administration link: pause between QUIT and closing the connection
  milliseconds linkReplyTimeout{30000};  // administration link: longest wait for the next reply line
  milliseconds hotTracking{100};         // how often a toolbar looks which button is under the mouse
  milliseconds idleUpdate{100};          // settling time before commands' states are asked again
};

// The durations in force: the ones installed last, else the defaults above.
const Durations& CurrentDurations();

// Installs durations for the scope and restores the previous ones.
class ScopedDurations {
 public:
  explicit ScopedDurations(const Durations& durations);
  ~ScopedDurations();
  ScopedDurations(const ScopedDurations&) = delete;
  ScopedDurations& operator=(const ScopedDurations&) = delete;

 private:
  Durations installed_;
  const Durations* previous_;
};

// Runs `action` once on `context`'s thread after `delay`, unless `context` has gone by then.
void SingleShot(milliseconds delay, QObject* context, std::function<void()> action);

}  // namespace ostrane::gui
