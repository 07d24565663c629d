#include "smtp/MailSession.h"

#include "platform/loop/EventLoop.h"
#include "platform/loop/UiThread.h"
#include "serverhost/SessionThread.h"
#include "serverhost/TraceLog.h"
#include "smtp/MainFrame.h"

#include <array>
#include <cctype>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace ostrane {
namespace {

using SmtpCommand = CommandEntry<CMailSession>;

// Commands answered so far; every other word gets "502 Command not implimented".
constexpr std::array<SmtpCommand, 1> SmtpCommandTable{{
    {"quit", &CMailSession::CmdQuit},
}};
static_assert(IsValidCommandTable(SmtpCommandTable));

std::string LocalHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

CMailSession::CMailSession(CSessionThread& thread, CMainFrame& frame, const SmtpSwitches& switches)
    : CServerSession(thread), frame_(frame), switches_(switches) {
  char banner[kReplyBufferSize];
  std::snprintf(banner, sizeof banner, "220 %s (Corvane Version %s, %s) ESMTP Mail Server Ready.\r\n",
                LocalHostName().c_str(), frame_.Version().c_str(), FormatDate().c_str());
  // Queued, not sent: it goes out at the first FD_WRITE notification.
  replies_.emplace_back(banner);
  WriteSessionLog("Thread Starting Up\n");
}

CMailSession::~CMailSession() = default;

std::string CMailSession::FormatDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[128];
  if (std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local) == 0) return {};
  return text;
}

void CMailSession::QueueReply(std::string reply) {
  if (closed_) return;
  WriteSessionLog("[Server]%s\n", reply.c_str());
  bool wasEmpty = replies_.empty();
  replies_.push_back(std::move(reply));
  if (wasEmpty) OnSend(0);
}

void CMailSession::OnSend(int /*errorCode*/) {
  while (!closed_ && !replies_.empty()) {
    const std::string& head = replies_.front();
    int sent = Send(head.data() + headSent_, static_cast<int>(head.size() - headSent_));
    if (sent == SOCKET_ERROR) {
      if (GetLastError() == WSAEWOULDBLOCK) return;  // the rest goes at the next FD_WRITE
      EndSession();
      return;
    }
    headSent_ += static_cast<std::size_t>(sent);
    if (headSent_ < head.size()) return;
    replies_.pop_front();
    headSent_ = 0;
  }
}

void CMailSession::OnReceive(int /*errorCode*/) {
  char buffer[4096];
  int received = Receive(buffer, sizeof buffer);
  if (received == SOCKET_ERROR) {
    if (GetLastError() != WSAEWOULDBLOCK) EndSession();
    return;
  }
  for (int i = 0; i < received && !closed_; ++i) {
    char c = buffer[i];
    if (c == '\n' || c == '\0') continue;
    if (c != '\r') {
      if (line_.size() < kLineMax) {
        line_.push_back(c);
      } else {
        lineOverflow_ = true;
      }
      continue;
    }
    std::string line = std::move(line_);
    line_.clear();
    // An over-long command line is dropped, and so is every later one.
    if (!lineOverflow_) ProcessLine(line);
  }
}

void CMailSession::OnClose(int /*errorCode*/) {
  WriteSessionLog("Thread shutting down in OnClose\n");
  EndSession();
}

void CMailSession::ProcessLine(const std::string& line) {
  if (line.empty()) return;
  WriteSessionLog("[Client]%s\n", line.c_str());
  const SmtpCommand* command = LookupCommand(SmtpCommandTable, ParseVerb(line));
  if (command == nullptr) {
    SendReply("502 Command not implimented\r\n");
    return;
  }
  (this->*command->handler)();
}

std::string CMailSession::ParseVerb(const std::string& line) const {
  std::string word;
  for (char c : line) {
    if (std::isspace(static_cast<unsigned char>(c)) || word.size() == kWordMax) break;
    word.push_back(c);
  }
  return word;
}

void CMailSession::CmdRset() {
  state_ = kStateGreeted;
  SendReply("250 RSET OK\r\n");
}

void CMailSession::CmdQuit() {
  SendReply("221 Closing connection. Goodbye.\r\n");
  EndSession();
}

void CMailSession::EndSession() {
  if (closed_) return;
  KillConnWnd();
  PostQuitMessage(0);
}

void CMailSession::KillConnWnd() {
  WriteSessionLog("Entered KillConnWnd\n");
  closed_ = true;
  Close();
  frame_.NotifyClientRemoved(CurrentThreadHandle());
  frame_.ThreadDone(CurrentThreadId());
}

}  // namespace ostrane
