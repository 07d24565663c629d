#pragma once

// A server's window as a program that may signal the server must find it.
//
// The run directory is shared by every local user: anyone can bind a socket
// there whose name claims any title and any pid. A window found by title is
// good enough to post a notification to, never to signal a process. Before a
// process is signalled, the kernel must say that it holds the very socket
// bound at the endpoint's file, that its user owns that file, and that it runs
// the expected program; the process is then held by a pidfd, so a pid reused
// after it ended is never hit.

#include "platform/diag/UniqueFd.h"
#include "platform/ipc/WindowEndpoint.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

namespace ostrane::ipc {

// A process held by a pidfd (closed with it).
class HeldProcess {
 public:
  HeldProcess(pid_t pid, uid_t uid, UniqueFd pidfd) : pid_(pid), uid_(uid), pidfd_(std::move(pidfd)) {}

  pid_t Pid() const { return pid_; }
  uid_t Uid() const { return uid_; }
  int Pidfd() const { return pidfd_.Get(); }

 private:
  pid_t pid_;
  uid_t uid_;
  UniqueFd pidfd_;
};

// Holds the process the endpoint's name claims when the kernel says it owns
// the endpoint and runs `executable`; nullopt otherwise.
std::optional<HeldProcess> HoldWindowOwner(const WindowRef& window, const std::filesystem::path& executable);

struct ProgramWindow {
  WindowRef window;
  HeldProcess owner;
};

// The newest window with that title (ASCII case ignored) whose owner passes
// HoldWindowOwner and runs as this process's effective user: the servers a
// program controls are its own user's, and another user's copy of the same
// program is neither reported, stopped nor waited for. With `traceIgnored`,
// each newer window of that title that does not count is named in a line on
// standard error and the debug channel.
std::optional<ProgramWindow> FindProgramWindow(const std::string& title, const std::filesystem::path& executable,
                                               bool traceIgnored = true);

}  // namespace ostrane::ipc
