#pragma once

// Support for the multi-process tests: a child process the test owns, and waiting
// for a condition with a bound.

#include "testing/TestEnvironment.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace ostrane::ipc::testsupport {

inline std::filesystem::path HelperProgram() { return ostrane::testing::TestBinDir() / "platform_ipc_helper"; }

// A helper process started by the test and killed by the destructor if still running.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args) {
    std::string program = HelperProgram().string();
    std::vector<char*> argv{program.data()};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + program);
    }
  }
  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status once the child ended within `timeout`.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running_) {
      int status = 0;
      pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        running_ = false;
        status_ = status;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }

  void Kill() {
    if (!running_) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    running_ = false;
    status_ = status;
  }

 private:
  pid_t pid_ = 0;
  bool running_ = true;
  int status_ = 0;
};

// Polls `condition` until it holds or `timeout` passed; returns its last value.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// True until every thread of `pid` has ended (a zombie has ended).
inline bool ProcessRuns(pid_t pid) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0u));
  if (pidfd < 0) return false;
  pollfd ended{pidfd, POLLIN, 0};
  bool runs = poll(&ended, 1, 0) == 0;
  close(pidfd);
  return runs;
}

}  // namespace ostrane::ipc::testsupport
