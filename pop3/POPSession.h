#pragma once

// The server side of one POP3 connection, running on its own session thread:
// the greeting, line assembly, command dispatch through PopCommandTable, the
// login by USER and PASS, the mailbox commands, the rewrite at QUIT, the reply
// queue and the event rows.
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
#include "serverhost/ServerSession.h"

#include <cstddef>
#include <deque>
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
  int State() const override { return state_; }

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
  bool NextLine(std::string& line, bool& overflow);
  bool ReadInput();
  void StartStream(MessageStream stream);
  void ContinueStream();
  void GreetPeer();
  // Ends the session once the queued replies are sent.
  void EndSession();
  // Ends it now: closes the socket, tells the console and the main window, ends the thread.
  void FinishSession();
  void LogEvent(const char* action, const std::string& info = {});

  // ---- commands (PopCommands.cpp) --------------------------------------------------
  void ProcessLine(const std::string& line);
  // Sends a reply of any length as it is (multi-line replies).
  void SendBlock(std::string text) { QueueReply(std::move(text)); }
  bool LockedOut() const { return failures_ >= kFailureLimit; }
  void CountFailure();
  // True when logged in; otherwise refuses the command.
  bool RequireLogin();
  // Reads the mailbox; false after replying why it cannot be read.
  bool ReadMailbox(MaildropListing& box);
  // The message the argument names; null after replying "-ERR No such message".
  const MaildropMessage* FindMessage(const MaildropListing& box, std::optional<std::int32_t> number);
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

  // Output: queued replies (the first partly sent) and a message being streamed.
  std::deque<std::string> replies_;
  std::size_t headSent_ = 0;
  std::size_t queuedBytes_ = 0;
  std::optional<MessageStream> stream_;

  // Input: the bytes of the last receive not yet looked at, and the line so far.
  std::string input_;
  std::size_t inputPos_ = 0;
  std::string line_;
  bool lineOverflow_ = false;

  bool firstSend_ = true;
  bool pumping_ = false;
  bool peerClosed_ = false;
  bool closing_ = false;
  bool closed_ = false;

  std::string peerAddress_;
  std::string peerHost_;
  PopEventLog events_;
};

}  // namespace ostrane
