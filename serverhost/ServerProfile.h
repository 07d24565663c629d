#pragma once

// What tells the three servers apart in the shared host: names, timer periods,
// idle limits and replies, console notifications and the shutdown behaviour.
// Each server defines one constant ServerProfile and hands it to the host.

#include "serverhost/LoginPenalty.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ostrane {

// When a session thread's idle check closes its session.
struct IdlePolicy {
  std::int32_t limitSeconds = 120;
  // A session in this state gets the longer limit (the SMTP server while it collects DATA).
  std::optional<int> longLimitState;
  std::int32_t longLimitSeconds = 240;
  // A session in this state is never cut: its activity time is refreshed instead
  // (the POP3 server while it streams a message).
  std::optional<int> exemptState;
  std::string idleReply;    // e.g. "421 Idle Time Out\r\n"; empty: closed without a reply
  std::string forcedReply;  // e.g. "250 System forces timeout.\r\n", at shutdown
};

// The messages a server posts to the console window about its sessions.
struct ConsoleNotifications {
  unsigned opened = 0;
  unsigned closed = 0;
  std::string openedTrace;  // frame trace line written before posting `opened` (debug mode)
  std::string closedTrace;  // ... before posting `closed`
};

struct ServerProfile {
  std::string serviceName;   // "CORVANE": the service and the single-instance mutex
  std::string traceWord;     // "Corvane": trace lines and message-box captions
  std::size_t sessionTraceBufferSize = 512;
  std::string windowTitle;   // "Corvane Server": the hidden main window other programs find
  std::string versionFile;   // "corvane": the executable whose version the server reports

  unsigned idleCheckMessage = 0;  // thread message of the sweep to every session thread
  std::chrono::milliseconds sweepFirst{10000};
  std::chrono::milliseconds sweepInterval{10000};
  IdlePolicy idle;

  std::optional<ConsoleNotifications> console;  // none: the console is told nothing

  // At shutdown: true closes the listener and tells every session thread (WM_CLOSE),
  // which sends its forced reply, and waits for them at most shutdownGrace;
  // false only shuts down the listener's sending side, and the sessions end with the process.
  bool closeSessionsAtShutdown = false;
  std::chrono::milliseconds shutdownGrace{2000};

  // Connections the kernel completes and queues for the listener before it
  // accepts them. A burst of more simultaneous connects than this overflows the
  // queue, and Linux then silently drops some of them: many clients (mail
  // clients polling, senders, administrators' tools) connecting at the same
  // moment must all get in. The kernel caps it at net.core.somaxconn.
  int listenBacklog = 1024;

  // The waits before the answers to passwords (servers with logins).
  LoginPenalty::Waits loginWaits;

  std::string MutexName() const { return "Prevent2ndInst_" + serviceName; }
};

}  // namespace ostrane
