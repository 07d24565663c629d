#pragma once

// corvane as a real process relaying mail, in the test's own network
// namespace: the server on port 2525 with the name server 127.0.0.3, where a
// scripted name server names mx.remote.test (127.0.0.2 in the test's
// /etc/hosts) as the mail host of "remote.test"; the remote mail host itself is
// up to each test (a scripted peer or aiosmtpd on 127.0.0.2:25); the senders'
// mail host on 127.0.0.4:25 takes the notices.

#include "smtp/queue/QueueFile.h"
#include "smtp/relay/tests/ScriptedSmtpPeer.h"
#include "smtp/resolver/tests/ScriptedDnsServer.h"
#include "smtp/tests/SmtpServerFixture.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrane::testing {

inline constexpr const char* kRemoteHost = "127.0.0.2";
inline constexpr const char* kNameServer = "127.0.0.3";
inline constexpr const char* kSendersHost = "127.0.0.4";
inline constexpr const char* kSender = "alice@[127.0.0.4]";
inline constexpr const char* kRemoteDomain = "remote.test";

// A message as a queue file keeps it after its first four lines: the Received
// line, headers, an empty line, the body (stuffed dots kept).
std::vector<std::string> MessageLines(const std::string& subject, const std::vector<std::string>& extraHeaders = {});
// Lines joined with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& lines);
// The queue file `text` with its third line (the recipients) replaced.
std::string WithRecipients(const std::string& text, const std::string& recipients);
// This machine's host name: what corvane says in HELO.
std::string HostName();

class CorvaneRelayFixture : public SmtpServerFixture {
 protected:
  // The delayed-queue retry timer of corvane's main window.
  static constexpr unsigned kRetryTimer = 150;

  void SetUp() override;
  // The server a case leaves must still run: relaying never ends it.
  void TearDown() override;

  // Writes a queue file into the queue directory as an earlier run of the
  // server (or a session) leaves it; its number.
  std::uint32_t QueueLeft(const std::vector<std::string>& recipients, const std::vector<std::string>& message,
                          const std::string& sender = kSender);
  std::string QueueFileText(std::uint32_t number, QueueFileKind kind) const;
  // Names of the .QUE and .EUQ files of the queue directory, sorted.
  std::vector<std::string> QueueFiles() const;
  bool WaitForEmptyQueue(std::chrono::milliseconds timeout) const;

  std::unique_ptr<ScriptedDnsServer> nameServer_;
  std::unique_ptr<ScriptedSmtpPeer> sendersHost_;
};

}  // namespace ostrane::testing
