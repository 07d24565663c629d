#pragma once

// A client of the administration protocol for tests: connects to port 998 on
// loopback, reads the greeting, sends command lines and reads reply lines
// (returned without their CR LF; a line that did not end in CR LF comes back
// as it arrived, so a comparison shows it).

#include "remoteadmin/AdminProtocol.h"
#include "serverhost/tests/support/LineClient.h"

#include <chrono>
#include <string>
#include <vector>

namespace ostrane::dunmere::testing {

using remoteadmin::kAdminPort;
inline constexpr char kNoLine[] = "<no line>";

class AdminClient {
 public:
  // Connects from `localAddress` when given (another loopback address is another client address).
  explicit AdminClient(const std::string& localAddress = {});

  bool Connected() const { return line_.Connected(); }
  // The greeting line.
  std::string Greeting();
  // Sends `command` followed by CR LF and returns the next `count` reply lines,
  // each waited for at most `timeout`.
  std::vector<std::string> Command(const std::string& command, std::size_t count,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Sends raw bytes (no CR LF added).
  bool SendRaw(const std::string& bytes) { return line_.Send(bytes); }
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return line_.WaitForClose(timeout);
  }

  // USER and PASS with their replies checked (as the full administrator by default).
  void Login(const std::string& user = "postmaster", const std::string& password = "lorvex");
  // DOMAIN <number> with its reply checked.
  void Lock(int number, const std::string& domainName);

 private:
  ostrane::testing::LineClient line_;
};

}  // namespace ostrane::dunmere::testing
