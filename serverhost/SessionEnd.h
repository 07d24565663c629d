#pragma once

// The end of a session, done once: the socket closes (lingering when the
// server forced the end), the console hears that
// the client left, the session thread's loop is asked to quit, and the main
// window removes the thread (WM_THREAD_DONE, handled on the main thread before
// Finish returns).
//
// While a command holds the server's shared database the main window may be
// waiting for it (at shutdown), so a session that ends inside such a command
// marks it (HoldNotice ... ReleaseNotice) and the main window hears of the end
// when the command is over.

namespace ostrane {

class CServerFrame;
class CServerSession;
class ReplyQueue;

class SessionEnd {
 public:
  explicit SessionEnd(CServerFrame& frame) : frame_(frame) {}

  // Ends the session on its own thread; false (and nothing done) when it had
  // ended before. A session ended by the server (ForceEnd) closes lingering,
  // with what `output` still holds sent first.
  bool Finish(CServerSession& session, ReplyQueue& output);
  bool Finished() const { return finished_; }

  void HoldNotice() { held_ = true; }
  // Tells the main window now when the session ended while the notice was held.
  void ReleaseNotice();

 private:
  void TellMainWindow();

  CServerFrame& frame_;
  bool finished_ = false;
  bool held_ = false;
  bool noticePending_ = false;
};

}  // namespace ostrane
