#pragma once

// The SMTP session of one connection (for now only its frame: the greeting,
// line assembly, QUIT, the reset and close path; the commands come later).

#include "serverhost/CommandTable.h"
#include "serverhost/ServerSession.h"
#include "smtp/SmtpSwitches.h"

#include <cstddef>
#include <deque>
#include <string>

namespace ostrane {

class CMainFrame;
class CSessionThread;

class CMailSession : public CServerSession {
 public:
  static constexpr int kStateConnected = 0;
  static constexpr int kStateGreeted = 1;
  static constexpr int kStateData = 4;  // collecting DATA: the longer idle limit applies

  static constexpr std::size_t kLineMax = 4095;
  static constexpr std::size_t kWordMax = 10;

  CMailSession(CSessionThread& thread, CMainFrame& frame, const SmtpSwitches& switches);
  ~CMailSession() override;

  void CmdRset() override;
  void CmdQuit() override;
  int State() const override { return state_; }

  // The close path: closes the socket, tells the console and the main window.
  // The caller then ends the thread with PostQuitMessage(0).
  void KillConnWnd();

  // The date text of the banner.
  static std::string FormatDate();

 protected:
  void OnSend(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnClose(int errorCode) override;
  void QueueReply(std::string reply) override;

 private:
  void ProcessLine(const std::string& line);
  std::string ParseVerb(const std::string& line) const;
  void EndSession();  // KillConnWnd, then PostQuitMessage(0)

  CMainFrame& frame_;
  SmtpSwitches switches_;
  int state_ = kStateConnected;
  std::deque<std::string> replies_;
  std::size_t headSent_ = 0;  // bytes of the first reply already sent
  std::string line_;
  bool lineOverflow_ = false;
  bool closed_ = false;
};

}  // namespace ostrane
