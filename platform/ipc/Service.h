#pragma once

// Services: a program run with "-s" and the side that starts, controls and queries it.
//
// Files under UserRunDir()/services/ (the user's own part of the run directory, mode
// 0700), for a service name N (made safe with SafeObjectName):
//   N.lock     a POSIX write lock on it is held by the running service for its life;
//              a free lock means the service is stopped, and the lock names its holder's pid
//   N.status   "pid state waitHint checkPoint controlsAccepted win32ExitCode serviceExitCode
//              serviceType", one line, written aside and renamed into place
//   N.control  the service's control endpoint, a datagram socket taking one 32-bit control code
// SIGTERM is the STOP control, so `systemctl stop` works on a service run in the
// foreground as "<exe> -s" (systemd Type=simple).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrane {

enum ServiceState : std::uint32_t {
  SERVICE_STOPPED = 1,
  SERVICE_START_PENDING = 2,
  SERVICE_STOP_PENDING = 3,
  SERVICE_RUNNING = 4,
  SERVICE_CONTINUE_PENDING = 5,
  SERVICE_PAUSE_PENDING = 6,
  SERVICE_PAUSED = 7,
};

enum ServiceControl : std::uint32_t {
  SERVICE_CONTROL_STOP = 1,
  SERVICE_CONTROL_PAUSE = 2,
  SERVICE_CONTROL_CONTINUE = 3,
  SERVICE_CONTROL_INTERROGATE = 4,
  SERVICE_CONTROL_SHUTDOWN = 5,
};

// Bits of ServiceStatus::controlsAccepted.
constexpr std::uint32_t SERVICE_ACCEPT_STOP = 1, SERVICE_ACCEPT_PAUSE_CONTINUE = 2,
                        SERVICE_ACCEPT_SHUTDOWN = 4;

struct ServiceStatus {
  std::uint32_t serviceType = 0x110;
  std::uint32_t currentState = SERVICE_STOPPED;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  std::uint32_t serviceExitCode = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;
  pid_t pid = 0;  // the service's process; 0 when stopped
};

// ---- Service side --------------------------------------------------------------------

// Called from main() of a program started with "-s". Takes the service's lock (false at
// once when another instance of the service runs, or when the lock, status or control
// endpoint cannot be set up), reports SERVICE_START_PENDING, blocks SIGTERM on the
// calling thread, then runs serviceMain on a new thread, which inherits that signal mask
// (so do the threads it starts: call this before the program starts any thread of its
// own). On the calling thread it waits for control codes from the control endpoint and
// for SIGTERM (handed over as SERVICE_CONTROL_STOP), and calls handler(control) there
// for each. The process normally ends by exiting from the program body while this
// waits; the call returns true only after this process reports SERVICE_STOPPED through
// SetServiceStatus, having removed the control endpoint and status and freed the lock.
bool StartServiceCtrlDispatcher(const std::string& serviceName, std::function<void()> serviceMain,
                                std::function<void(std::uint32_t control)> handler);

// Writes the status file (a pid of 0 is replaced by the calling process's pid).
bool SetServiceStatus(const std::string& serviceName, const ServiceStatus& status);

// ---- Controlling side -----------------------------------------------------------------

// Spawns "<executable> -s" detached, in a new session (stdin and stdout on /dev/null,
// stderr inherited), and waits until its dispatcher holds the service lock. False when
// the service already runs, the program cannot be started, or it ends or fails to take
// the lock within `timeout`. A service still in SERVICE_STOP_PENDING is first waited for,
// at most its wait hint, so that a stop followed at once by a start restarts it.
bool StartService(const std::string& serviceName, const std::filesystem::path& executable,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Sends a control code to a running service; false when it does not run or the code
// cannot be delivered.
bool ControlService(const std::string& serviceName, std::uint32_t control);

// The service's reported status; SERVICE_STOPPED (pid 0) when it does not run, and
// SERVICE_START_PENDING with the holder's pid while a started service has not yet
// reported.
ServiceStatus QueryServiceStatus(const std::string& serviceName);

// Starts a program detached (new session, stdin/stdout on /dev/null, stderr inherited,
// no other descriptors, default signal mask), with the caller's environment and current
// directory; `executable` is used as given, never searched for in PATH. Returns its pid,
// or 0 when it could not be started.
pid_t StartProgram(const std::filesystem::path& executable, const std::vector<std::string>& args = {});

// Finds the window by title (ASCII case-insensitive) whose owner the kernel shows to
// run `executable` (ipc::FindProgramWindow) and kills that owner with SIGKILL, then
// waits (at most `timeout`) until it has gone, so its locks and endpoints are free when
// this returns. False when no such window exists or the kill fails.
bool TerminateProgramByWindow(const std::string& windowTitle, const std::filesystem::path& executable,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace ostrane
