/*
 * Starts a program as its own child process and later waits for it or ends it. The constructor
 * builds argv with the executable as argv[0], merges the test's environment with the extra pairs,
 * and optionally sends standard error into a file before calling posix_spawn. Ended polls without
 * blocking and caches the status once the child is reaped. WaitForExit polls Ended every 20 ms
 * until a deadline. End, which the destructor also calls, sends SIGTERM, waits up to 5 seconds,
 * then sends SIGKILL and reaps the child.
 */
#include "testing/xuser/UserProgram.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ostrane::testing {

namespace {

// The test's environment with `extra` set on top of it.
std::vector<std::string> MergedEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
  // An inherited entry is dropped when its name matches any extra name, and then every extra pair
  // is appended, so an extra value replaces the inherited one instead of appearing twice. Example:
  // with PATH=/bin inherited and {PATH, /x} extra, the result holds one PATH=/x, at the end.
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // An entry without '=' makes find return npos, so the whole text counts as the name.
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [extraName, value] : extra) replaced = replaced || extraName == name;
    if (!replaced) merged.push_back(text);
  }
  for (const auto& [name, value] : extra) merged.push_back(name + "=" + value);
  return merged;
}

}  // namespace

UserProgram::UserProgram(const std::filesystem::path& executable, UserProgramOptions options)
    : stderrFile_(options.stderrFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stderrFile_.empty()) {
    // The file is opened in the child before exec and truncated, so Stderr reads only this run's
    // output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  if (!options.workingDirectory.empty()) {
    // File actions run in order, so the open above happens before this chdir and a relative
    // stderrFile_ resolves from the test's directory, the same place Stderr later reads it from.
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  // posix_spawn does not search PATH, so argv[0] must be a usable path to the file itself.
  std::vector<std::string> args{executable.string()};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // The char pointers point into args and environment, which stay alive until posix_spawn has
  // returned.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = MergedEnvironment(options.environment);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // posix_spawn reports failure through its return value, not through errno.
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = 0;
    throw std::runtime_error("cannot start " + executable.string());
  }
}

UserProgram::~UserProgram() { End(); }

std::optional<int> UserProgram::Ended() {
  // Once a status is cached the child has been reaped and its pid may belong to another process,
  // so waitpid is not called again.
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs; only a return equal to pid_
  // carries a status.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return status_;
}

std::optional<int> UserProgram::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is checked once even when the timeout is zero, and the final Ended catches an
  // exit that happens during the last sleep.
  while (!Ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Ended();
}

void UserProgram::End() {
  // Returns when there is no child, or when the child was already reaped or exits before the
  // signal.
  if (pid_ <= 0 || Ended()) return;
  ::kill(pid_, SIGTERM);
  // If the program exits within 5 seconds of SIGTERM, Ended has already cached its status.
  if (WaitForExit(std::chrono::seconds(5))) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // A blocking wait after SIGKILL, retried when a signal interrupts it, so the killed child does
  // not stay a zombie.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
}

// The whole file is read again on each call, so the text grows while the program keeps writing.
std::string UserProgram::Stderr() const {
  if (stderrFile_.empty()) return {};
  std::ifstream in(stderrFile_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ostrane::testing
