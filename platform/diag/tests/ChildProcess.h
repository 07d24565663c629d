#pragma once

// A helper program run by a test, with its standard output and error on pipes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrane::testing {

class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~ChildProcess();   // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The next line of standard output (without "\n"), or nullopt at end or time-out.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Everything the child writes to standard error until it closes it.
  std::string ReadAllStderr();
  void Signal(int signal);
  // Stops the child and returns once all its threads have stopped.
  void Stop();
  // Waits for the child to end; its exit status as waitpid reports it.
  int Wait();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;
  bool reaped_ = false;
};

}  // namespace ostrane::testing
