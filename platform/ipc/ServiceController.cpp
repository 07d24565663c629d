// The controlling side: starting, controlling and querying services, starting and
// stopping programs.

#include "platform/ipc/Process.h"
#include "platform/ipc/ProgramWindow.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/ServiceFiles.h"
#include "platform/ipc/UnixDatagram.h"
#include "platform/ipc/WindowEndpoint.h"

#include <csignal>
#include <thread>
#include <unistd.h>

namespace ostrane {
namespace {

// Waits for a freshly spawned service process to take its lock.
bool WaitForServiceLock(const std::string& serviceName, pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ipc::ServiceLockHolder(serviceName) == pid) return true;
    if (!ipc::IsProcessAlive(pid) || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ServiceStatus QueryServiceStatus(const std::string& serviceName) {
  const pid_t holder = ipc::ServiceLockHolder(serviceName);
  if (holder == 0) return ServiceStatus{};
  auto reported = ipc::ReadServiceStatus(serviceName);
  if (reported && reported->pid == holder) return *reported;
  // The lock is taken but the status not yet written (or left by an earlier run).
  ServiceStatus starting;
  starting.currentState = SERVICE_START_PENDING;
  starting.pid = holder;
  return starting;
}

bool ControlService(const std::string& serviceName, std::uint32_t control) {
  // The lock holder vouches for the control endpoint beside it: both are in this
  // user's own directory, which ServiceLockHolder checks first.
  if (ipc::ServiceLockHolder(serviceName) == 0) return false;
  return ipc::SendDatagram(ipc::ServiceControlPath(serviceName), &control, sizeof control);
}

bool StartService(const std::string& serviceName, const std::filesystem::path& executable,
                  std::chrono::milliseconds timeout) {
  ServiceStatus current = QueryServiceStatus(serviceName);
  if (current.currentState == SERVICE_STOP_PENDING) {
    // A stop followed at once by a start: let the old process finish first.
    ipc::WaitForProcessExit(current.pid, std::chrono::milliseconds(current.waitHint));
    current = QueryServiceStatus(serviceName);
  }
  if (current.currentState != SERVICE_STOPPED) return false;
  const pid_t pid = ipc::SpawnDetached(executable, {"-s"});
  return pid != 0 && WaitForServiceLock(serviceName, pid, timeout);
}

pid_t StartProgram(const std::filesystem::path& executable, const std::vector<std::string>& args) {
  return ipc::SpawnDetached(executable, args);
}

bool TerminateProgramByWindow(const std::string& windowTitle, const std::filesystem::path& executable,
                              std::chrono::milliseconds timeout) {
  const auto found = ipc::FindProgramWindow(windowTitle, executable);
  if (!found) return false;
  const bool killed = ipc::SignalPidfd(found->owner.Pidfd(), SIGKILL);
  if (killed) ipc::WaitPidfd(found->owner.Pidfd(), timeout);
  return killed;
}

}  // namespace ostrane
