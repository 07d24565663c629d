#pragma once

// The operations every server's session class offers its session thread. A
// session is an asynchronous socket running on its own CSessionThread: the
// thread constructs it (with the thread and the server's logging switches),
// attaches it to the accepted socket, and on idle or forced time-outs ends it
// through ForceEnd. CmdQuit ends with the
// session's close path and PostQuitMessage(0), which ends the thread.

#include "platform/loop/AsyncSocket.h"

#include <cstddef>
#include <string>

namespace ostrane {

class CSessionThread;
class LineReader;

class CServerSession : public CAsyncSocket {
 public:
  // Every reply is formatted into a buffer of this many bytes (at most 299 characters).
  static constexpr std::size_t kReplyBufferSize = 300;
  // Input a session keeps unread while a password's answer waits for its turn
  // (commands pipelined behind the PASS): a client that sends more is closed,
  // so that a waiting session never holds more than this of anyone's input.
  static constexpr std::size_t kHeldInputMax = 1024;

  explicit CServerSession(CSessionThread& thread) : thread_(thread) {}
  ~CServerSession() override = default;

  CSessionThread& Thread() const { return thread_; }

  // Formats one reply line (printf-style, cut to 299 characters) and queues it;
  // sending starts at once when nothing else waits.
  void SendReply(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Ends the session with a reply the server forces on it (idle time-out,
  // shutdown): by default the reply (none when empty), the protocol's reset and quit. The
  // connection then closes lingering (LingeringClose), so that the reply
  // reaches a client that is still sending.
  virtual void ForceEnd(const std::string& reply);
  // True once the session was ended by ForceEnd: its close path lingers.
  bool Forced() const { return forced_; }

  virtual void CmdRset() = 0;   // the protocol's reset
  virtual void CmdQuit() = 0;   // final reply, close path, PostQuitMessage(0)
  virtual int State() const = 0;
  // True while the session waits for its turn to answer (a password's answer
  // held back): it is busy, not idle, and the idle check leaves it alone.
  virtual bool AwaitingTurn() const { return false; }

 protected:
  // For a session's own ForceEnd: its close path lingers.
  void MarkForced() { forced_ = true; }
  // While a password's answer waits: reads what comes into `input` and keeps
  // it (at most kHeldInputMax bytes). False when the session is to end: its
  // client has gone, or sent more than is kept (traced).
  bool HoldInputWhileAnswerWaits(LineReader& input);
  // Takes one formatted reply line into the session's reply queue and sends
  // what the socket can take.
  virtual void QueueReply(std::string reply) = 0;

 private:
  CSessionThread& thread_;
  bool forced_ = false;
};

}  // namespace ostrane
