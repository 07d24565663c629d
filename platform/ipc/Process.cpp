/*
 * Starts programs detached with posix_spawn and watches processes through pidfds. SpawnSettings
 * owns the spawn attributes and file actions for a single spawn. The pidfd helpers use raw
 * syscalls, and IsProcessAlive and WaitForProcessExit each open a pidfd, poll it and close it.
 */
#include "platform/ipc/Process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ostrane::ipc {
namespace {

class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // `stderrFd` >= 0 becomes the program's standard error in place of the caller's.
  bool Prepare(int stderrFd) {
    // The child starts in a new session with no signal blocked and every signal at its default.
    // stderrFd is copied onto 2 before everything from 3 up is closed, so it still reaches the
    // child when it is 3 or higher.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
           posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
           (stderrFd < 0 || posix_spawn_file_actions_adddup2(&actions_, stderrFd, 2) == 0) &&
           posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
  }
  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

// The C library's pidfd declarations are not usable from C++ here, so the calls go
// through syscall().
int OpenPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }

bool SignalPidfd(int pidfd, int signal) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u) == 0;
}

// A zero timeout only checks. After EINTR the poll starts again with the full timeout. False
// covers both a timeout and a poll error.
bool WaitPidfd(int pidfd, std::chrono::milliseconds timeout) {
  pollfd watch{pidfd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&watch, 1, static_cast<int>(timeout.count()));
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

bool IsProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  // A pidfd turns readable once every thread of the process has ended and with them its
  // descriptors and locks; a zombie leader alone does not count as the end.
  int pidfd = OpenPidfd(pid);
  // ESRCH means there is no such process; any other failure to open the pidfd is counted as alive.
  if (pidfd < 0) return errno != ESRCH;
  bool ended = WaitPidfd(pidfd, std::chrono::milliseconds(0));
  ::close(pidfd);
  return !ended;
}

bool WaitForProcessExit(pid_t pid, std::chrono::milliseconds timeout) {
  if (pid <= 0) return true;
  int pidfd = OpenPidfd(pid);
  // No such process means it has already ended; any other failure to open the pidfd reports it as
  // not ended.
  if (pidfd < 0) return errno == ESRCH;
  bool ended = WaitPidfd(pidfd, timeout);
  ::close(pidfd);
  return ended;
}

pid_t SpawnDetached(const std::filesystem::path& executable, const std::vector<std::string>& args, int stderrFd) {
  SpawnSettings settings;
  if (!settings.Prepare(stderrFd)) return 0;
  std::string program = executable.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  // posix_spawn takes mutable char pointers, so the arguments are copied; program and copies must
  // outlive the call.
  std::vector<std::string> copies(args);
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), settings.actions(), settings.attr(), argv.data(),
                    environ) != 0) {
    return 0;
  }
  // The child belongs to this process, so this thread's waitpid is what removes its zombie; the
  // thread ends once the child has.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

}  // namespace ostrane::ipc
