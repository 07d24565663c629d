/*
 * Runs a server's hidden main window on the main thread's event loop. Create binds to the current
 * loop, registers the endpoint and hands over to OnCreate, and WindowProc dispatches timer, close
 * and thread-done messages to their handlers. Shutdown goes from OnClose through PollShutdown on a
 * 20 ms timer to TerminateServer, which closes the database, drops the endpoint and runs
 * beforeExit_ in that order, then ends the process without returning.
 */
#include "serverhost/ServerFrame.h"

#include "platform/diag/ServerMessageBox.h"
#include "platform/loop/Clock.h"
#include "serverhost/ConsoleNotifier.h"
#include "serverhost/ServerMessages.h"
#include "serverhost/SessionListener.h"
#include "serverhost/SessionThread.h"
#include "serverhost/TraceLog.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace ostrane {

CServerFrame::CServerFrame(const ServerProfile& profile, bool debugMode)
    : profile_(profile), debugMode_(debugMode), loginPenalties_(profile.loginWaits) {}

CServerFrame::~CServerFrame() {
  // endpoint_ is null when Create failed before registering it.
  if (endpoint_) endpoint_->Detach();
}

bool CServerFrame::Create() {
  loop_ = EventLoop::Current();
  // Without a loop on this thread nothing could deliver the window's messages, so creation fails
  // before anything is registered.
  if (loop_ == nullptr) return false;
  try {
    endpoint_ = std::make_unique<WindowEndpoint>(profile_.windowTitle);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Cannot register the server window: ") + e.what());
    return false;
  }
  endpoint_->AttachTo(*loop_, this);
  return OnCreate();
}

LRESULT CServerFrame::WindowProc(unsigned message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_TIMER:
      OnTimer(static_cast<unsigned>(wParam));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_THREAD_DONE:
      OnThreadDone(static_cast<pid_t>(wParam));
      return 0;
    default:
      return 0;
  }
}

void CServerFrame::NotifyClientAdded(unsigned threadHandle, LPARAM value) const {
  if (!profile_.console) return;
  FrameLog(profile_.console->openedTrace.c_str());
  PostToConsole(profile_.console->opened, threadHandle, value);
}

void CServerFrame::NotifyClientRemoved(unsigned threadHandle) const {
  if (!profile_.console) return;
  FrameLog(profile_.console->closedTrace.c_str());
  PostToConsole(profile_.console->closed, threadHandle, 0);
}

void CServerFrame::ThreadDone(pid_t threadId) {
  // Send, not Post: the calling session thread waits until the main thread has removed its id.
  loop_->Send(Msg{this, WM_THREAD_DONE, static_cast<WPARAM>(threadId), 0});
}

void CServerFrame::PostClose() { loop_->Post(Msg{this, WM_CLOSE, 0, 0}); }

void CServerFrame::FrameLog(const char* text) const {
  if (debugMode_) WriteFrameLog("%s", text);
}

void CServerFrame::OnTimer(unsigned timerId) {
  if (timerId == TIMER_SWEEP) {
    KillTimer(TIMER_SWEEP);
    Listener().BroadcastIdleCheck();
    OnSweep();
    SetTimer(TIMER_SWEEP, profile_.sweepInterval);
  } else if (timerId == kShutdownPollTimer) {
    PollShutdown();
  }
}

void CServerFrame::OnThreadDone(pid_t threadId) {
  FrameLog("Killing Dead Thread");
  Listener().RemoveThreadId(threadId);
}

// Shutdown. The sessions are told first (when the server tells them) and given
// a bounded time to send their forced replies and end, then the database is
// closed and the process ends without running anything else: session threads
// that have not ended by then must not see the process dismantled under them.
void CServerFrame::OnClose() {
  FrameLog("Closing Application down");
  // The trace comes before the guard, so a second close request, such as a signal after a stop, is
  // traced but starts nothing.
  if (closing_) return;
  closing_ = true;
  // No sweep or other frame timer may fire during shutdown; the poll timer is set afresh below.
  loop_->KillTimers(this);
  if (!profile_.closeSessionsAtShutdown) {
    Listener().ShutDown(SD_SEND);
    // TerminateServer never returns: in this branch the sessions are neither closed nor waited
    // for.
    TerminateServer();
  }
  Listener().CloseAllSessions();
  // With the default 2000 ms grace and 20 ms polls, the sessions get about a hundred checks before
  // the process ends regardless.
  shutdownDeadline_ = Clock::Get().Now() + profile_.shutdownGrace;
  SetTimer(kShutdownPollTimer, kShutdownPollInterval);
  // An immediate check ends a server without sessions at once, without waiting for the first tick.
  PollShutdown();
}

void CServerFrame::PollShutdown() {
  // Both must hold: no thread ids left in the listener and no live session thread.
  bool sessionsGone = Listener().ThreadIds().empty() && CSessionThread::LiveCount() == 0;
  if (sessionsGone || Clock::Get().Now() >= shutdownDeadline_) TerminateServer();
}

void CServerFrame::TerminateServer() {
  BeforeTerminate();
  database_.Close();
  // Other programs must not find a window whose owner is going.
  endpoint_.reset();
  if (beforeExit_) beforeExit_();
  // _Exit runs no destructors or exit handlers and flushes nothing, so buffered output is written
  // here.
  std::fflush(nullptr);
  std::_Exit(0);
}

void CServerFrame::StartSweepTimer() { SetTimer(TIMER_SWEEP, profile_.sweepFirst); }

void CServerFrame::SetTimer(unsigned timerId, std::chrono::milliseconds interval) {
  loop_->SetTimer(this, timerId, interval);
}

void CServerFrame::KillTimer(unsigned timerId) { loop_->KillTimer(this, timerId); }

void CServerFrame::ShowMessage(const std::string& text) const { ServerMessageBox(profile_.traceWord, text); }

void CServerFrame::ShowDatabaseError(const std::string& text) const {
  ServerMessageBox("Error in Database Init", text);
}

}  // namespace ostrane
