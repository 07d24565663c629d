#pragma once

// A server program started by a test as its own child, with the test's
// environment (run directory, data source), its standard error kept in a file.
// The destructor kills it if it still runs.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrane::testing {

class ServerProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  ServerProcess(const std::filesystem::path& executable, const std::vector<std::string>& args,
                const std::filesystem::path& stderrFile);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit status (as waitpid gives it) once it has ended within `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  bool Running();
  void Kill();
  // Sends `signal` while it runs.
  bool Signal(int signal);

  // What it wrote to standard error so far.
  std::string Stderr() const;
  // True once its standard error holds `text` (within `timeout`).
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  pid_t pid_ = 0;
  std::optional<int> status_;
  std::filesystem::path stderrFile_;
};

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace ostrane::testing

#include "serverhost/tests/support/WaitUntil.inl"
