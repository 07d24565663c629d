/*
 * Decides whether the process a window endpoint names may be signalled. HoldWindowOwner opens a
 * pidfd first, then lets /proc and the endpoint file confirm the owner. FindProgramWindow returns
 * the first candidate held this way whose user is this process's effective user.
 */
#include "platform/ipc/ProgramWindow.h"

#include "platform/diag/ServerMessageBox.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/SocketOwner.h"

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ostrane::ipc {

std::optional<HeldProcess> HoldWindowOwner(const WindowRef& window, const std::filesystem::path& executable) {
  if (window.ownerPid <= 0) return std::nullopt;
  // Held first: while the pidfd shows the process alive after the checks,
  // everything /proc said about that pid was said about this process.
  const pid_t pid = window.ownerPid;
  UniqueFd pidfd(OpenPidfd(pid));
  if (!pidfd) return std::nullopt;
  struct stat file {};
  // lstat judges a symlink at the endpoint by its own owner, not its target's; the process's user
  // must match that owner.
  if (::lstat(window.endpoint.c_str(), &file) != 0) return std::nullopt;
  const auto user = ProcessUser(pid);
  if (!user || *user != file.st_uid) return std::nullopt;
  if (!RunsProgram(pid, executable)) return std::nullopt;
  if (!HoldsSocket(pid, SocketsBoundTo(window.endpoint))) return std::nullopt;
  // A zero-timeout poll: readable means the process ended during the checks.
  if (WaitPidfd(pidfd.Get(), std::chrono::milliseconds(0))) return std::nullopt;  // ended meanwhile
  return HeldProcess(pid, *user, std::move(pidfd));
}

std::optional<ProgramWindow> FindProgramWindow(const std::string& title, const std::filesystem::path& executable,
                                               bool traceIgnored) {
  for (WindowRef& window : FindWindowsNoCase(title)) {
    auto owner = HoldWindowOwner(window, executable);
    // A window held by another user is passed over and traced with that uid.
    if (owner && owner->Uid() == ::geteuid()) return ProgramWindow{std::move(window), std::move(*owner)};
    if (traceIgnored) {
      ServerMessageBox("Window ignored", "\"" + window.title + "\" at " + window.endpoint.string() + " is not held by " +
                                             (owner ? "this user's " : "a running ") + executable.string() +
                                             (owner ? " (it is uid " + std::to_string(owner->Uid()) + "'s)"
                                                    : " of the user owning it"));
    }
  }
  return std::nullopt;
}

}  // namespace ostrane::ipc
