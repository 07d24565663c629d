#pragma once

// Starting detached programs and watching processes that are not our children.

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrane::ipc {

// True while `pid` names a process not all of whose threads have ended (a zombie has ended).
bool IsProcessAlive(pid_t pid);

// A pidfd for `pid` (close-on-exec), -1 when it cannot be had (ESRCH: no such process).
int OpenPidfd(pid_t pid);
// Sends `signal` to the process a pidfd refers to.
bool SignalPidfd(int pidfd, int signal);
// Waits until the process a pidfd refers to has ended or `timeout` passed.
bool WaitPidfd(int pidfd, std::chrono::milliseconds timeout);

// Waits until the process has ended or `timeout` passed; true when it has ended.
bool WaitForProcessExit(pid_t pid, std::chrono::milliseconds timeout);

// Starts `executable` (as given, no PATH search) with `args` in a new session, with the
// caller's environment and current directory, stdin and stdout on /dev/null, stderr
// inherited (or `stderrFd` when given), no other descriptor, every signal at its
// default and none blocked. The child is reaped by a detached thread when it ends, so
// it never lingers as a zombie. Returns its pid, or 0 when it could not be started.
pid_t SpawnDetached(const std::filesystem::path& executable, const std::vector<std::string>& args,
                    int stderrFd = -1);

}  // namespace ostrane::ipc
