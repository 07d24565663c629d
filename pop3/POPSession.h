#pragma once

// The server side of one POP3 connection, running on its own session thread:
// the greeting, command dispatch through PopCommandTable, the login by USER
// and PASS, the mailbox commands, the rewrite at QUIT and the event rows. Lines
// come from a LineReader, replies leave through a ReplyQueue, and SessionEnd
// closes the connection.
//
// Output and input are one pump: replies queue up and go out as the socket
// takes them; a message being retrieved is produced in pieces as the socket
// drains (MessageStream); and the next command line is taken only when the
// previous command's output has been handed to the socket. So the replies of
// commands sent while a message streams come after the message, and a client
// that does not read its replies stops being read (its TCP window fills)
// instead of growing the reply queue.

#include "pop3/MessageStream.h"
#include "pop3/PopArguments.h"
#include "pop3/PopEventLog.h"
#include "pop3/PopLogin.h"
#include "pop3/PopMaildrop.h"
#include "pop3/PopSwitches.h"
#include "serverhost/DelayedReply.h"
#include "serverhost/LineReader.h"
#include "serverhost/ReplyQueue.h"
#include "serverhost/ServerSession.h"
#include "serverhost/SessionEnd.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ostrane {

class CMainFrame;
class CSessionThread;

class CPOPSession : public CServerSession {
 public:
  static constexpr int POP_STATE_AUTH = 0;         // waiting for USER
  static constexpr int POP_STATE_USER = 1;         // USER accepted, waiting for PASS
  static constexpr int POP_STATE_TRANSACTION = 2;  // logged in
  static constexpr int POP_STATE_SENDING = 3;      // a message is being streamed

  static constexpr std::size_t kReceiveBufferSize = 2048;
  static constexpr std::size_t kLineMax = 255;
  static constexpr int kFailureLimit = 4;
  static constexpr std::size_t kStreamChunk = 64 * 1024;

  CPOPSession(CSessionThread& thread, CMainFrame& frame, const PopSwitches& switches);
  ~CPOPSession() override;

  void CmdRset() override;
  void CmdQuit() override;
  // A time-out ends the session without the RSET and QUIT replies: an "+OK"
  // there would answer the client's next command (a QUIT, say) as if it had
  // succeeded, while the marks are dropped. The server's reply, when it has
  // one, is sent alone, never inside a message being sent; the marks are not
  // applied and the maildrop is let go.
  void ForceEnd(const std::string& reply) override;
  int State() const override { return state_; }
  bool AwaitingTurn() const override { return loginDelay_.Pending(); }

  // The command handlers (PopCommands.cpp), called through PopCommandTable with
  // the parsed line in command_.
  void CmdUser();
  void CmdPass();
  void CmdNoop();
  void CmdStat();
  void CmdList();
  void CmdUidl();
  void CmdRetr();
  void CmdTop();
  void CmdDele();

  // The greeting's date: the 24-character asctime form of the local time.
  static std::string FormatDate();

 protected:
  void OnSend(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnClose(int errorCode) override;
  void QueueReply(std::string reply) override;

 private:
  // ---- connection (POPSession.cpp) -------------------------------------------------
  void Pump();
  // Sends queued output; false while the socket cannot take more or once the session ended.
  bool FlushOutput();
  void FlushOutsidePump();
  bool ReadInput();
  // While the password's answer waits: reads what comes and keeps it, or ends
  // the session when the client has gone or sends more than is kept.
  void HoldInput();
  void StartStream(MessageStream stream);
  void ContinueStream();
  void GreetPeer();
  // Ends the session once the queued replies are sent.
  void EndSession();
  // A quit is under way or done: further replies are dropped.
  bool Ending() const { return output_.Closing() || end_.Finished(); }
  // Ends it now: closes the socket, tells the console and the main window, ends the thread.
  void FinishSession();
  void LogEvent(const char* action, const std::string& info = {});

  // ---- commands (PopCommands.cpp) --------------------------------------------------
  void ProcessLine(const std::string& line);
  // Sends a reply of any length as it is (multi-line replies).
  void SendBlock(std::string text) { QueueReply(std::move(text)); }
  bool LockedOut() const { return failures_ >= kFailureLimit; }
  void CountFailure();
  // Runs `answer` (then the pump) once the client address's turn has come;
  // `answer` returns true when the password was right.
  void AnswerPassword(std::function<bool()> answer);
  // The answer to PASS `password`, checked against the candidate account as it is now.
  bool AnswerLogin(const std::string& password);
  // After a right password: the maildrop of the candidate account, locked for this session.
  void OpenMaildrop(const std::string& storedName);
  // True when logged in; otherwise refuses the command.
  bool RequireLogin();
  // Reads the mailbox; false after replying why it cannot be read.
  bool ReadMailbox(MaildropListing& box);
  // The message the argument names; null after replying "-ERR No such message".
  const MaildropMessage* FindMessage(const MaildropListing& box, std::optional<std::int32_t> number);
  // The octets RETR sends for `message`; false after replying that it cannot be read.
  bool Measure(const MaildropListing& box, const MaildropMessage& message, std::int64_t& size);
  // The same summed over every message of `box`, with a LIST line for each
  // appended to `lines` when given.
  bool MeasureAll(const MaildropListing& box, std::string* lines, std::int64_t& total);
  std::optional<MailFileReader> OpenMessage(const MaildropListing& box, const MaildropMessage& message);

  CMainFrame& frame_;
  PopSwitches switches_;
  bool verbose_;
  int state_ = POP_STATE_AUTH;
  int failures_ = 0;
  PopCommandLine command_;

  // The account USER named (waiting for PASS), and the mailbox PASS opened.
  std::string userName_;  // as typed, before the slash
  std::optional<PopAccount> candidate_;
  std::optional<PopMaildrop> maildrop_;

  // Output: queued replies and a message being streamed (its next piece made in streamPiece_).
  ReplyQueue output_;
  std::optional<MessageStream> stream_;
  std::string streamPiece_;

  // Input: command lines end at CR; only printable characters make them up.
  LineReader input_{LineRule{kLineMax}};
  // A password's answer waiting for its turn; no command line runs meanwhile,
  // and the lines that come are kept (HoldInput).
  DelayedReply loginDelay_;
  SessionEnd end_;

  bool firstSend_ = true;
  bool pumping_ = false;
  bool peerClosed_ = false;

  std::string peerAddress_;
  std::string peerHost_;
  PopEventLog events_;
};

}  // namespace ostrane
