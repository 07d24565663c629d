/*
 * Blocks the three shutdown signals in the calling thread and lets a detached thread take them
 * with sigwait, so no handler ever runs inside interrupted code. The new thread inherits the
 * block, and the old mask is restored when that thread cannot start.
 */
#include "platform/ipc/ShutdownSignals.h"

#include <csignal>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace ostrane {

bool WatchShutdownSignals(std::function<void()> onSignal) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigset_t previous;
  if (::pthread_sigmask(SIG_BLOCK, &signals, &previous) != 0) return false;
  try {
    std::thread([signals, onSignal = std::move(onSignal)] {
      for (;;) {
        int received = 0;
        // The loop never ends; each wakeup calls onSignal once, whichever of the three arrived.
        if (::sigwait(&signals, &received) == 0) onSignal();
      }
    }).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return false;
  }
  return true;
}

}  // namespace ostrane
