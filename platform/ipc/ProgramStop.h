#pragma once

// Stopping a server program the orderly way, for every program that controls
// the servers (the console, the remote administration server). The server's
// window (found by title, case ignored, among those whose owner the kernel
// shows to be the server's program: FindProgramWindow) gets WM_CLOSE, on which
// the servers run their orderly shutdown: each session hears its forced reply,
// nothing is cut in the middle. Its owner is held by a pidfd first, so a pid
// reused after the server ended is never signalled. Whoever waits for the end
// decides when the grace period is over and only then kills: a GUI program on
// its event loop (gui::ServerStop), others blocking in FinishWithin.

#include "platform/ipc/ProgramWindow.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>

namespace ostrane::ipc {

class ProgramStop {
 public:
  // Asks the owner of that window, running `executable`, to close. nullptr
  // when no such window exists (there is nothing to stop).
  static std::unique_ptr<ProgramStop> Start(const std::string& windowTitle,
                                            const std::filesystem::path& executable);
  ProgramStop(const ProgramStop&) = delete;
  ProgramStop& operator=(const ProgramStop&) = delete;

  pid_t Pid() const { return owner_.Pid(); }
  // Readable once the program has ended.
  int Pidfd() const { return owner_.Pidfd(); }
  // SIGKILL, to exactly the process asked to close.
  bool Kill();
  // Waits at most `grace` for the program to end, kills it after that and
  // waits at most `killWait` for the end. True when it had to be killed.
  bool FinishWithin(std::chrono::milliseconds grace,
                    std::chrono::milliseconds killWait = std::chrono::seconds(5));

 private:
  explicit ProgramStop(HeldProcess owner) : owner_(std::move(owner)) {}

  HeldProcess owner_;
};

}  // namespace ostrane::ipc
