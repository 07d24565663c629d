#pragma once

// The three servers as real processes for tests of hostile clients: the table
// of what tells them apart on the wire, a fixture that starts one of them on a
// private database, what /proc shows of the process, and raw sockets.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>

namespace ostrane::testing {

// What tells a server apart on the wire for these tests.
struct ServerCase {
  const char* program;
  unsigned port;
  const char* greetingStart;
  // A command every state takes, and the one line it is answered with.
  const char* noop;
  const char* noopReply;
  // The command a flooding client repeats (with `noop` between, where it differs),
  // and how many bytes of it the client sends.
  const char* flood;
  std::size_t floodBytes;
  // A login's first step and its reply, and the reply to a wrong password
  // (none for a server without logins).
  const char* user = nullptr;
  const char* userReply = nullptr;
  const char* wrongPasswordReply = nullptr;
  // The reply to the right password of `user` ("lorvex").
  const char* rightPasswordReply = nullptr;
};

void PrintTo(const ServerCase& server, std::ostream* out);

inline const ServerCase kServers[] = {
    // A HELP is answered with about 25 times its size, so 4 MB of them (about
    // what a client that does not read can place in the socket buffers once
    // the server stops reading) already ask for 100 MB of replies.
    {"corvane", 25, "220 ", "NOOP\r\n", "250 OK\r\n", "HELP\r\n", 4u << 20},
    {"sellivo", 110, "+OK", "NOOP\r\n", "+OK\r\n", "NOOP\r\n", 20u << 20, "USER postmaster\r\n", "+OK\r\n",
     "-ERR Invalid login\r\n", "+OK Maildrop locked and ready\r\n"},
    {"dunmere", 998, "+ ", "NOOP\r\n", "+ OK\r\n", "HELP\r\n", 4u << 20, "USER postmaster\r\n",
     "+ User identified. Please enter PASS\r\n", "- Invalid Login.\r\n",
     "+ Full Admin Server Secured.... ready to proceed.\r\n"},
};

inline const ServerCase kLoginServers[] = {kServers[1], kServers[2]};

// ---- the server process as /proc shows it ------------------------------------------------
long Threads(pid_t pid);
// Threads other than the idle session threads kept for the next connections,
// and those idle ones.
long ActiveThreads(pid_t pid);
long IdleThreads(pid_t pid);
long RssKiB(pid_t pid);
// Open descriptors other than those of the database's files (the database
// driver keeps those of closed connections for reuse while any other
// connection of the process is open, so their number follows the busiest
// moment, not the sessions alive).
long Descriptors(pid_t pid, const std::filesystem::path& databaseFile);
// Open descriptors that are sockets (the listeners' and the connections').
long Sockets(pid_t pid);
// Open descriptors of the database's files.
long DatabaseDescriptors(pid_t pid, const std::filesystem::path& databaseFile);
// What each open descriptor refers to, for failure messages.
std::string DescriptorTargets(pid_t pid);
std::chrono::milliseconds MainThreadCpu(pid_t pid);
std::chrono::milliseconds ProcessCpu(pid_t pid);

// ---- raw clients ---------------------------------------------------------------------------
// A connected socket to a loopback port, or -1; `nonBlocking` returns at once
// with the connect under way.
int Connect(unsigned port, bool nonBlocking = false);
// Closes with a reset instead of an orderly close.
void Reset(int fd);

// One of the servers started on a private database, listening, after one
// whole session (so that what a server opens once, and keeps, is open).
class ServerProcessTest : public ::testing::TestWithParam<ServerCase> {
 protected:
  void SetUp() override;
  // Fails the test when the server reported a sanitizer error.
  void TearDown() override;

  pid_t Pid() const { return server_->Pid(); }
  // A client that has read its greeting, or nothing.
  std::unique_ptr<LineClient> Greeted(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The client's session answers the noop.
  void ExpectAnswers(LineClient& client);

  IsolatedRunEnvironment env_;
  TestDatabase db_;
  // Sanitizer builds: freed memory is given back at once, so the server's
  // resident size shows what it holds (the quarantine would hide it).
  std::optional<ScopedEnv> sanitizerOptions_;
  std::unique_ptr<ServerProcess> server_;
};

}  // namespace ostrane::testing
