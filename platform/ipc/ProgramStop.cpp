#include "platform/ipc/ProgramStop.h"

#include "platform/ipc/Process.h"
#include "platform/ipc/WindowEndpoint.h"

#include <csignal>
#include <unistd.h>
#include <utility>

namespace ostrane::ipc {

std::unique_ptr<ProgramStop> ProgramStop::Start(const std::string& windowTitle,
                                                const std::filesystem::path& executable) {
  auto found = FindProgramWindow(windowTitle, executable);
  if (!found) return nullptr;
  std::unique_ptr<ProgramStop> stop(new ProgramStop(std::move(found->owner)));
  // A full queue or a window that just went: the caller's wait and the pidfd still decide.
  PostMessage(found->window, WM_CLOSE, 0, 0);
  return stop;
}

bool ProgramStop::Kill() { return SignalPidfd(owner_.Pidfd(), SIGKILL); }

bool ProgramStop::FinishWithin(std::chrono::milliseconds grace, std::chrono::milliseconds killWait) {
  if (WaitPidfd(owner_.Pidfd(), grace)) return false;
  const bool killed = Kill();
  if (killed) WaitPidfd(owner_.Pidfd(), killWait);
  return killed;
}

}  // namespace ostrane::ipc
