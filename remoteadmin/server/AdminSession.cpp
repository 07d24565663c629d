#include "remoteadmin/server/AdminSession.h"

#include "platform/loop/EventLoop.h"
#include "platform/loop/UiThread.h"
#include "records/DBException.h"
#include "records/ImmediateTransaction.h"
#include "records/OsAdminProps.h"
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

bool IsPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

CAdminSession::CAdminSession(CSessionThread& thread, CMainFrame& frame)
    : CServerSession(thread), frame_(frame), version_(frame.Version()) {
  WriteSessionLog("Starting Admin Thread\n");
  // Queued only: the socket is attached after construction, and the greeting
  // goes out at the first send notification.
  char greeting[kReplyBufferSize];
  std::snprintf(greeting, sizeof greeting, "+ %s (Dunmere Version %s, %s) Admin Server Ready.\r\n",
                LocalHostName().c_str(), version_.c_str(), LocalTimeText().c_str());
  WriteSessionLog("[Outgoing] %s", greeting);
  replies_.emplace_back(greeting);
  ReadAdministrator();
}

CAdminSession::~CAdminSession() = default;

// The full administrator's name and password, read once per session: a session
// sees a CHADMIN only when it starts after it.
void CAdminSession::ReadAdministrator() {
  try {
    auto db = frame_.OpenDatabase();
    OsAdminProps admin(db.get(), {"Name", "Password"});
    admin.Open();
    if (!admin.IsEOF()) {
      adminName_ = admin.m_Name;
      adminPassword_ = admin.m_Password;
    }
  } catch (const CDBException& e) {
    char reply[kReplyBufferSize];
    std::snprintf(reply, sizeof reply, "- %s\r\n", e.m_strError.c_str());
    replies_.emplace_back(reply);
  }
}

// ---- replies ------------------------------------------------------------------------------

void CAdminSession::QueueReply(std::string reply) {
  std::string traced = reply;
  QueueReplyTraced(std::move(reply), traced);
}

void CAdminSession::QueueReplyTraced(std::string reply, const std::string& traced) {
  if (closed_) return;
  // A reply cut by its buffer (long names written by other tools) keeps its
  // line end, so the client still reads it as one line.
  if (reply.size() + 1 >= kReplyBufferSize && reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
    reply.replace(reply.size() - 2, 2, "\r\n");
  }
  bool wasEmpty = replies_.empty();
  replies_.push_back(std::move(reply));
  if (!wasEmpty) return;  // it waits its turn behind the replies still queued
  WriteSessionLog("[Outgoing] %s", traced.c_str());
  OnSend(0);
}

void CAdminSession::OnSend(int /*errorCode*/) {
  while (!closed_ && !replies_.empty()) {
    const std::string& head = replies_.front();
    int sent = Send(head.data() + headSent_, static_cast<int>(head.size() - headSent_));
    if (sent == SOCKET_ERROR) {
      if (GetLastError() != WSAEWOULDBLOCK) EndSession();
      return;  // the rest goes at the next send notification
    }
    headSent_ += static_cast<std::size_t>(sent);
    if (headSent_ < head.size()) return;
    replies_.pop_front();
    headSent_ = 0;
  }
  if (closing_) EndSession();
}

// ---- receiving ------------------------------------------------------------------------------

void CAdminSession::OnReceive(int /*errorCode*/) {
  char buffer[kReceiveBufferSize];
  int received = Receive(buffer, static_cast<int>(sizeof buffer - 1));
  if (received == SOCKET_ERROR) {
    if (GetLastError() != WSAEWOULDBLOCK) EndSession();
    return;
  }
  for (int i = 0; i < received && !closing_ && !closed_; ++i) {
    char c = buffer[i];
    if (c == '\r') {
      std::string line = std::move(line_);
      line_.clear();
      // Every line refreshes the activity time: a session in the middle of a
      // chain of commands is not cut while its administrator works.
      Thread().TouchActivity();
      if (lineOverflow_) {
        lineOverflow_ = false;
        SendReply("- Buffer overflow\r\n");
      } else {
        ProcessLine(line);
      }
    } else if (IsPrintable(c)) {
      if (line_.size() < kLineMax) {
        line_.push_back(c);
      } else {
        lineOverflow_ = true;
      }
    }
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
  handlingCommand_ = true;
  (this->*command->handler)();
  handlingCommand_ = false;
  if (threadDonePending_) TellMainWindowThreadDone();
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
    auto db = frame_.OpenDatabase();
    if (!writes) {
      work(*db);
      return true;
    }
    CImmediateTransaction transaction(*db);
    work(*db);
    transaction.Commit();
    return true;
  } catch (const CDBException& e) {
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
  if (closing_ || replies_.empty()) {
    closing_ = true;
    EndSession();
    return;
  }
  closing_ = true;
}

void CAdminSession::EndSession() {
  if (closed_) return;
  closed_ = true;
  closing_ = true;
  Close();
  // A command may end the session (its reply could not be sent) while it holds
  // the shared database, which the main window may be waiting for at shutdown:
  // the main window then hears of the end once the command is over.
  if (handlingCommand_) {
    threadDonePending_ = true;
  } else {
    TellMainWindowThreadDone();
  }
  PostQuitMessage(0);
}

void CAdminSession::TellMainWindowThreadDone() {
  threadDonePending_ = false;
  frame_.ThreadDone(CurrentThreadId());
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
  if (!adminName_.empty() && userName_ == adminName_ && argument_ == adminPassword_) {
    StartLoggedInSession(true);
    SendReply("+ Full Admin Server Secured.... ready to proceed.\r\n");
  } else if (CheckDomainAdminLogin(userName_, argument_)) {
    StartLoggedInSession(false);
    SendReply("+ Admin Server Secured.... ready to proceed.\r\n");
  } else {
    state_ = ADMIN_STATE_AUTH;
    ++failedLogins_;
    SendReply("- Invalid Login.\r\n");
  }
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
