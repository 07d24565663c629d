/*
 * Starts a helper program with posix_spawn, sending its standard output and error to two pipes
 * whose read ends the object keeps. ReadLine buffers stdout in pending_ and hands it out line by
 * line within a deadline, and ReadAllStderr drains stderr until end of file. Wait reaps the child
 * and marks it reaped, and the destructor kills and reaps a child not yet reaped before closing
 * both pipes.
 */
#include "platform/diag/tests/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Declared here so the parent's environment can be passed unchanged to posix_spawn.
extern char** environ;

namespace ostrane::testing {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
  int out[2], err[2];
  // The pipes are close-on-exec, so the child keeps only the copies that dup2 places on
  // descriptors 1 and 2, which do not carry that flag.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
  if (rc != 0) throw std::runtime_error("cannot start " + program.string());
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  ::close(out_);
  ::close(err_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    // The time left is measured against one deadline, so repeated polls never wait longer in total
    // than timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    // End of file or a read error both end the call with nullopt; a partial last line stays in
    // pending_.
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string ChildProcess::ReadAllStderr() {
  std::string all;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(err_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

void ChildProcess::Signal(int signal) { ::kill(pid_, signal); }

void ChildProcess::Stop() {
  ::kill(pid_, SIGSTOP);
  int status = 0;
  // WUNTRACED makes waitpid return once the child has stopped, without reaping it, so reaped_
  // stays false.
  while (::waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
  }
}

int ChildProcess::Wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

}  // namespace ostrane::testing
