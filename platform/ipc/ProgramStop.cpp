#include "platform/ipc/ProgramStop.h"

#include "platform/ipc/Process.h"
#include "platform/ipc/WindowEndpoint.h"

#include <csignal>
#include <unistd.h>

namespace ostrane::ipc {

std::unique_ptr<ProgramStop> ProgramStop::Start(const std::string& windowTitle) {
  const auto window = FindWindowNoCase(windowTitle);
  if (!window || window->ownerPid <= 0) return nullptr;
  // Hold the owner by a pidfd before anything is sent, and check it still owns
  // the window, so a pid reused after the server ended is never signalled.
  const int pidfd = OpenPidfd(window->ownerPid);
  if (pidfd < 0) return nullptr;
  if (GetWindowThreadProcessId(*window) != window->ownerPid) {
    ::close(pidfd);
    return nullptr;
  }
  std::unique_ptr<ProgramStop> stop(new ProgramStop(window->ownerPid, pidfd));
  // A full queue or a window that just went: the caller's wait and the pidfd still decide.
  PostMessage(*window, WM_CLOSE, 0, 0);
  return stop;
}

ProgramStop::~ProgramStop() { ::close(pidfd_); }

bool ProgramStop::Kill() { return SignalPidfd(pidfd_, SIGKILL); }

bool ProgramStop::FinishWithin(std::chrono::milliseconds grace, std::chrono::milliseconds killWait) {
  if (WaitPidfd(pidfd_, grace)) return false;
  const bool killed = Kill();
  if (killed) WaitPidfd(pidfd_, killWait);
  return killed;
}

}  // namespace ostrane::ipc
