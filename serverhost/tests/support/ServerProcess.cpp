/*
 * Starts a program as a child with posix_spawn, its standard error sent to a file, and reaps it at
 * most once. The exit status is cached in status_ once waitpid returns it, and Kill, Signal and
 * Running consult that cache, so a reaped pid is never signalled or waited on again.
 */
#include "serverhost/tests/support/ServerProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrane::testing {

ServerProcess::ServerProcess(const std::filesystem::path& executable, const std::vector<std::string>& args,
                             const std::filesystem::path& stderrFile)
    : stderrFile_(stderrFile) {
  std::vector<std::string> argvStrings{executable.string()};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argvStrings, which must outlive the spawn.
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The file is truncated at each start, and O_APPEND keeps each write at its end.
  posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  // The child starts with no blocked signal, whatever the test's threads block.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  int rc = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Throwing from the constructor means the destructor never runs for a failed start.
  if (rc != 0) throw std::runtime_error("cannot start " + executable.string());
}

ServerProcess::~ServerProcess() { Kill(); }

void ServerProcess::Kill() {
  // Already reaped, so there is nothing to kill.
  if (status_) return;
  ::kill(pid_, SIGKILL);
  WaitForExit(std::chrono::seconds(10));
}

// Refused once reaped, since the pid may then belong to another process.
bool ServerProcess::Signal(int signal) { return !status_ && ::kill(pid_, signal) == 0; }

std::optional<int> ServerProcess::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil(
      [&] {
        if (status_) return true;
        int status = 0;
        // WNOHANG makes each poll return at once, and the first status seen is kept.
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_.has_value();
      },
      timeout);
  return status_;
}

bool ServerProcess::Running() { return !WaitForExit(std::chrono::milliseconds(0)); }

std::string ServerProcess::Stderr() const {
  std::ifstream in(stderrFile_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ServerProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return Stderr().find(text) != std::string::npos; }, timeout);
}

}  // namespace ostrane::testing
