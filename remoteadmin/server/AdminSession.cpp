#include "remoteadmin/server/AdminSession.h"

#include "records/DBException.h"
#include "records/ImmediateTransaction.h"
#include "remoteadmin/server/AdminArguments.h"
#include "remoteadmin/server/MainFrame.h"
#include "serverhost/SessionThread.h"
#include "serverhost/TraceLog.h"

#include <ctime>
#include <unistd.h>
#include <utility>

namespace ostrane::dunmere {
namespace {

constexpr std::size_t kHostNameMax = 64;

std::string LocalHostName() {
  char name[kHostNameMax + 1] = {};
  if (gethostname(name, kHostNameMax) != 0) return {};
  return name;
}

// The local date and time in 24 characters, as in "Wed Jan 02 02:03:55 1980".
std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  if (std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local) == 0) return {};
  return text;
}

}  // namespace

CAdminSession::CAdminSession(CSessionThread& thread, CMainFrame& frame)
    : CServerSession(thread),
      frame_(frame),
      version_(frame.Version()),
      database_(CMainFrame::kConnectString),
      end_(frame) {
  WriteSessionLog("Starting Admin Thread\n");
  // Queued only: the socket is attached after construction, and the greeting
  // goes out at the first send notification.
  char greeting[kReplyBufferSize];
  std::snprintf(greeting, sizeof greeting, "+ %s (Dunmere Version %s, %s) Admin Server Ready.\r\n",
                LocalHostName().c_str(), version_.c_str(), LocalTimeText().c_str());
  WriteSessionLog("[Outgoing] %s", greeting);
  output_.Push(greeting);
}

CAdminSession::~CAdminSession() = default;

// ---- replies ------------------------------------------------------------------------------

void CAdminSession::QueueReply(std::string reply) {
  std::string traced = reply;
  QueueReplyTraced(std::move(reply), traced);
}

void CAdminSession::QueueReplyTraced(std::string reply, const std::string& traced) {
  if (end_.Finished()) return;
  // A reply cut by its buffer (long names written by other tools) keeps its
  // line end, so the client still reads it as one line.
  if (reply.size() + 1 >= kReplyBufferSize && reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
    reply.replace(reply.size() - 2, 2, "\r\n");
  }
  bool wasEmpty = output_.Empty();
  output_.Push(std::move(reply));
  if (!wasEmpty) return;  // it waits its turn behind the replies still queued
  WriteSessionLog("[Outgoing] %s", traced.c_str());
  OnSend(0);
}

void CAdminSession::OnSend(int /*errorCode*/) {
  if (end_.Finished()) return;
  switch (output_.SendTo(*this)) {
    case ReplyQueue::SendResult::kBlocked:
      break;  // the rest goes at the next send notification
    case ReplyQueue::SendResult::kFailed:
      EndSession();
      return;
    case ReplyQueue::SendResult::kDrained:
      if (output_.Closing()) {
        EndSession();
        return;
      }
      break;
  }
  // The client took its replies: the lines kept meanwhile run, then reading goes on.
  if (inputPaused_ && !InputHeld()) ResumeInput();
}

void CAdminSession::ResumeInput() {
  inputPaused_ = false;
  RunReceivedLines();
  // Reads on, or, when a line kept asked for a password's answer, holds what
  // comes meanwhile.
  if (!inputPaused_ || loginDelay_.Pending()) OnReceive(0);
}

// ---- receiving ------------------------------------------------------------------------------

void CAdminSession::OnReceive(int /*errorCode*/) {
  if (end_.Finished()) return;
  if (loginDelay_.Pending() && !output_.Full()) {
    // The password's answer waits for its turn: reading goes on, so that a
    // client that hangs up is noticed at once and leaves its turn, and the
    // lines that come wait for the answer, within a small bound.
    inputPaused_ = true;
    HoldInput();
    return;
  }
  if (InputHeld()) {
    inputPaused_ = true;  // no Receive: the read notification stays off
    return;
  }
  switch (input_.ReceiveFrom(*this, kReceiveBufferSize - 1)) {
    case LineReader::ReceiveResult::kFailed:
      EndSession();
      return;
    case LineReader::ReceiveResult::kWouldBlock:
      return;
    case LineReader::ReceiveResult::kReceived:
    case LineReader::ReceiveResult::kPeerClosed:
      break;
  }
  RunReceivedLines();
  // A line asked for a password's answer: what came behind it is held meanwhile.
  if (!end_.Finished() && loginDelay_.Pending() && !output_.Full()) HoldInput();
}

void CAdminSession::HoldInput() {
  if (!HoldInputWhileAnswerWaits(input_)) EndSession();
}

void CAdminSession::RunReceivedLines() {
  ReceivedLine line;
  // Lines left while the client does not read its replies wait in the reader.
  while (!output_.Closing() && !end_.Finished() && !InputHeld() && input_.Next(line)) {
    // Every line refreshes the activity time: a session in the middle of a
    // chain of commands is not cut while its administrator works.
    Thread().TouchActivity();
    if (line.overflow) {
      SendReply("- Buffer overflow\r\n");
    } else {
      ProcessLine(line.text);
    }
  }
  // A closing session takes no further commands.
  if (output_.Closing() || end_.Finished()) {
    input_.Clear();
  } else if (InputHeld()) {
    inputPaused_ = true;
  }
}

void CAdminSession::OnClose(int /*errorCode*/) { EndSession(); }

void CAdminSession::ProcessLine(const std::string& line) {
  WriteSessionLog("%s\n", MaskPasswords(line).c_str());
  CommandLine parsed = ParseVerb(line);
  const AdminCommand* command = LookupCommand(AdminCommandTable, parsed.word);
  if (command == nullptr) {
    SendReply("- Unrecognized command\r\n");
    return;
  }
  argument_ = std::move(parsed.argument);
  // A command may end the session (its reply could not be sent) while it still
  // runs; the main window hears of the end once the command is over.
  end_.HoldNotice();
  (this->*command->handler)();
  end_.ReleaseNotice();
}

bool CAdminSession::Meets(unsigned needs, const char* missingArgumentReply) {
  if ((needs & kFull) && !fullAdmin_) {
    SendReply("- Only Admin can use this Function.\r\n");
    return false;
  }
  if ((needs & (kFull | kLogin)) && state_ != ADMIN_STATE_LOGGED_IN) {
    SendReply("- Invalid Sequence.\r\n");
    return false;
  }
  if ((needs & kAccount) && !haveCurrentAccount_) {
    SendReply("- Invalid Sequence.\r\n");
    return false;
  }
  if ((needs & kLock) && lockedDomainId_ == 0) {
    SendReply("- You must first have a domain locked. Try HELP DOMAIN.\r\n");
    return false;
  }
  if ((needs & kArgument) && argument_.empty()) {
    SendReply("%s", missingArgumentReply);
    return false;
  }
  return true;
}

bool CAdminSession::RunDatabaseCommand(bool writes, const std::function<void(CDatabase&)>& work) {
  try {
    CDatabase& db = database_.Get();
    if (!writes) {
      work(db);
      return true;
    }
    CImmediateTransaction transaction(db);
    work(db);
    transaction.Commit();
    return true;
  } catch (const CDBException& e) {
    // The next command starts on a fresh connection: one opened while the
    // database could not be written, say, would keep failing. The pool's idle
    // connections (the logins') go too: while one of them holds the
    // database's files, a new connection shares what it opened them with.
    database_.Discard();
    frame_.SessionDatabases().CloseIdle();
    SendReply("- %s\r\n", e.m_strError.c_str());
    return false;
  }
}

// ---- session commands ------------------------------------------------------------------------

void CAdminSession::CmdNoop() { SendReply("+ OK\r\n"); }

void CAdminSession::CmdRset() { SendReply("+ Reset complete.\r\n"); }

void CAdminSession::CmdQuit() {
  SendReply("+ Closing connection. Goodbye.\r\n");
  StartClosing();
}

// A second request to close (an idle check while the peer does not read what
// is queued) closes at once.
void CAdminSession::StartClosing() {
  bool closeNow = output_.Closing() || output_.Empty();
  output_.CloseWhenDrained();
  if (closeNow) EndSession();
}

void CAdminSession::EndSession() {
  // An answer still waiting for its turn is not sent: it leaves the queues.
  loginDelay_.Cancel();
  end_.Finish(*this, output_);
}

void CAdminSession::CmdUser() {
  if (argument_.empty()) {
    SendReply("- Missing Arguement\r\n");
    return;
  }
  userName_ = argument_;
  state_ = ADMIN_STATE_USER;
  SendReply("+ User identified. Please enter PASS\r\n");
}

void CAdminSession::CmdPass() {
  if (state_ == ADMIN_STATE_AUTH) {
    SendReply("- Must give USER command first.\r\n");
    return;
  }
  if (argument_.empty()) {
    SendReply("- Missing Arguement\r\n");
    return;
  }
  if (failedLogins_ >= 3) {
    SendReply("- Failed to log in properly.\r\n");
    CmdQuit();
    return;
  }
  // Which account the name is, and so which turn the answer takes, is decided
  // by the name alone now; the password is checked when the answer goes out,
  // against the administrator or account as it is then (AnswerLogin).
  std::string account;
  long domainAccountId = 0;
  if (!LoginAccountKey(account, domainAccountId)) return;
  AnswerPassword(account, [this, account, domainAccountId, password = argument_] {
    return AnswerLogin(account, domainAccountId, password);
  });
}

// The answer waits for its turns (the client address's, then the account's
// unless the address logged in to it before), right or wrong alike, so that
// guessing passwords is slow however many connections and addresses the
// guesser uses and the time of the answer does not give it away; the session
// takes no command meanwhile.
void CAdminSession::AnswerPassword(const std::string& account, std::function<bool()> answer) {
  unsigned port = 0;
  std::string address;
  GetPeerName(address, port);
  loginDelay_.AnswerPassword(frame_.LoginPenalties(), address, account, [this, answer = std::move(answer)] {
    Thread().TouchActivity();  // the idle time counts from the answer, not from the wait's start
    const bool loggedIn = answer();
    if (inputPaused_ && !InputHeld()) ResumeInput();
    return loggedIn;
  });
}

// A new login starts afresh: nothing locked or begun under an earlier login
// (possibly of another administrator) carries over.
void CAdminSession::StartLoggedInSession(bool fullAdmin) {
  fullAdmin_ = fullAdmin;
  state_ = ADMIN_STATE_LOGGED_IN;
  failedLogins_ = 0;
  lockedDomainName_.clear();
  lockedDomainId_ = 0;
  ClearCurrentAccount();
  forwardQueue_.clear();
  autoResponderQueue_.clear();
}

}  // namespace ostrane::dunmere
