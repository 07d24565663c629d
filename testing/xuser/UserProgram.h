#pragma once

// A program started by a user-path test as a user starts it: its own process,
// with arguments, a working directory and extra environment, its standard
// error kept in a file. The destructor ends it (SIGTERM, then SIGKILL).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ostrane::testing {

struct UserProgramOptions {
  std::vector<std::string> args;
  std::filesystem::path workingDirectory;                      // empty: the test's own
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of the test's
  std::filesystem::path stderrFile;                            // empty: standard error is inherited
};

class UserProgram {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit UserProgram(const std::filesystem::path& executable, UserProgramOptions options = {});
  ~UserProgram();
  UserProgram(const UserProgram&) = delete;
  UserProgram& operator=(const UserProgram&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit status (as waitpid gives it) once the program has ended by itself.
  std::optional<int> Ended();
  // Waits up to `timeout` for the program to end by itself.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // Ends it: SIGTERM, a few seconds, then SIGKILL.
  void End();
  // What it wrote to standard error so far (when kept in a file).
  std::string Stderr() const;

 private:
  pid_t pid_ = 0;
  std::optional<int> status_;
  std::filesystem::path stderrFile_;
};

}  // namespace ostrane::testing
