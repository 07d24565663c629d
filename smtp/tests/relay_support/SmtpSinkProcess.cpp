/*
 * Runs the Python sink script as a child process whose stdin is a pipe. The sink writes a ready
 * marker and one file per message into a temporary directory, which Ready and Messages read. The
 * destructor closes the pipe's write end to tell the child to stop.
 */
#include "smtp/tests/relay_support/SmtpSinkProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ostrane::testing {

SmtpSinkProcess::SmtpSinkProcess(const std::string& address) {
  const std::string script = (SourceDir() / "smtp" / "relay" / "tests" / "smtp_sink.py").string();
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  // dup2 gives fd 0 without O_CLOEXEC, so the read end survives exec as stdin while the original
  // pipe descriptors close; the child exits with 127 if exec fails.
  if (pid_ == 0) {
    ::dup2(input[0], 0);
    ::execl("/usr/bin/python3", "python3", script.c_str(), address.c_str(), "25", out_.path().c_str(), nullptr);
    ::_exit(127);
  }
  ::close(input[0]);
  input_ = input[1];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 10 ms for up to 20 s; a timeout is not an error here, since callers check Ready().
  while (!Ready() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

SmtpSinkProcess::~SmtpSinkProcess() {
  if (input_ >= 0) ::close(input_);  // ends the sink
  if (pid_ <= 0) return;
  // Makes up to 500 tries 10 ms apart, about 5 s, before the child is killed and reaped.
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool SmtpSinkProcess::Ready() const { return std::filesystem::exists(out_.path() / "ready"); }

std::vector<std::string> SmtpSinkProcess::Messages() const {
  std::vector<std::string> messages;
  for (int i = 1;; ++i) {
    std::ifstream in(out_.path() / ("message-" + std::to_string(i)), std::ios::binary);
    // Stops at the first missing number, so nothing is read unless message-1 exists.
    if (!in) break;
    std::ostringstream text;
    text << in.rdbuf();
    messages.push_back(text.str());
  }
  return messages;
}

}  // namespace ostrane::testing
