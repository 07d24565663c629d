#pragma once

// Python's aiosmtpd as a remote mail host on port 25 of a loopback address, in
// a process of its own (smtp/relay/tests/smtp_sink.py): it accepts every
// message and records each one in a file.

#include "testing/TestEnvironment.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrane::testing {

class SmtpSinkProcess {
 public:
  // Starts the sink on address:25 and waits until it listens (check Ready()).
  explicit SmtpSinkProcess(const std::string& address);
  ~SmtpSinkProcess();
  SmtpSinkProcess(const SmtpSinkProcess&) = delete;
  SmtpSinkProcess& operator=(const SmtpSinkProcess&) = delete;

  bool Ready() const;
  // Each message taken so far, in order: "HELO <name>", "MAIL <sender>", one
  // "RCPT <recipient>" line each, "DATA", then the message after dot removal.
  std::vector<std::string> Messages() const;

 private:
  ScopedTempDir out_;
  pid_t pid_ = -1;
  int input_ = -1;  // the sink runs until this pipe closes
};

}  // namespace ostrane::testing
