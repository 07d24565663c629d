#pragma once

// Stopping a server program the orderly way, for every program that controls
// the servers (the console, the remote administration server). The server's
// window (found by title, case ignored) gets WM_CLOSE, on which the servers
// run their orderly shutdown: each session hears its forced reply, nothing is
// cut in the middle. Its owner is held by a pidfd first, so a pid reused after
// the server ended is never signalled. Whoever waits for the end decides when
// the grace period is over and only then kills: a GUI program on its event
// loop (gui::ServerStop), others blocking in FinishWithin.

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>

namespace ostrane::ipc {

class ProgramStop {
 public:
  // Asks the owner of that window to close. nullptr when no such window
  // exists (there is nothing to stop) or its owner cannot be held.
  static std::unique_ptr<ProgramStop> Start(const std::string& windowTitle);
  ~ProgramStop();
  ProgramStop(const ProgramStop&) = delete;
  ProgramStop& operator=(const ProgramStop&) = delete;

  pid_t Pid() const { return pid_; }
  // Readable once the program has ended.
  int Pidfd() const { return pidfd_; }
  // SIGKILL, to exactly the process asked to close.
  bool Kill();
  // Waits at most `grace` for the program to end, kills it after that and
  // waits at most `killWait` for the end. True when it had to be killed.
  bool FinishWithin(std::chrono::milliseconds grace,
                    std::chrono::milliseconds killWait = std::chrono::seconds(5));

 private:
  ProgramStop(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

  pid_t pid_;
  int pidfd_;
};

}  // namespace ostrane::ipc
