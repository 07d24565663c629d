#include "serverhost/SessionListener.h"

#include "platform/diag/DebugOutput.h"
#include "platform/diag/ServerMessageBox.h"
#include "platform/loop/EventLoop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>

namespace ostrane {
namespace {

// Accept failures that pass once descriptors or memory are given back.
bool IsResourceShortage(int winsockError) { return winsockError == WSAEMFILE || winsockError == WSAENOBUFS; }

}  // namespace

bool CSessionListener::ListenOn(unsigned port, const std::string& portWord) {
  if (Handle() != INVALID_SOCKET) Close();
  char text[160];
  if (!Create(port, SOCK_STREAM, FD_ACCEPT)) {
    std::snprintf(text, sizeof text, "Failed to create socket for %s Listen Port. Error: %d", portWord.c_str(),
                  GetLastError());
    ServerMessageBox(profile_.traceWord, text);
    return false;
  }
  if (!Listen(profile_.listenBacklog)) {
    std::snprintf(text, sizeof text, "Unable to listen on the %s Port. Error: %d", portWord.c_str(), GetLastError());
    ServerMessageBox(profile_.traceWord, text);
    Close();
    return false;
  }
  return true;
}

void CSessionListener::OnAccept(int /*errorCode*/) {
  // The descriptor goes straight to the session's thread, which watches it
  // there: it is never watched by this loop.
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  int fd = AcceptDescriptor(reinterpret_cast<sockaddr*>(&peer), &peerLength);
  if (fd == INVALID_SOCKET) {
    if (IsResourceShortage(GetLastError())) PauseAccepting();
    return;
  }
  char dotted[INET_ADDRSTRLEN] = "";
  if (peer.sin_family == AF_INET) inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);

  // Started suspended so that its handle and id can be read before it might end,
  // and so the console hears of the session before anything else of it.
  auto* thread = new CSessionThread(fd, MakeSessionFactory(), profile_.idleCheckMessage, profile_.idle);
  if (!thread->CreateThread(true)) {
    delete thread;  // closes the accepted socket
    OutputDebugString(profile_.traceWord + ": Session of " + dotted +
                      " refused: its thread could not start (out of threads or descriptors)");
    // The connections queued behind it would fare no better until sessions end.
    PauseAccepting();
    return;
  }
  threadIds_.push_back(thread->ThreadId());
  OnSessionStarted(thread->Handle(), dotted);
  thread->ResumeThread();
}

void CSessionListener::PauseAccepting() {
  EventLoop* loop = EventLoop::Current();
  if (loop == nullptr) return;
  paused_ = true;
  AsyncSelect(0);
  loop->SetTimer(this, kAcceptPauseTimer, kAcceptPause);
}

void CSessionListener::ResumeAccepting() {
  if (!paused_) return;
  paused_ = false;
  if (EventLoop* loop = EventLoop::Current()) loop->KillTimer(this, kAcceptPauseTimer);
  if (Handle() != INVALID_SOCKET) AsyncSelect(FD_ACCEPT);
}

LRESULT CSessionListener::WindowProc(unsigned message, WPARAM wParam, LPARAM /*lParam*/) {
  if (message == WM_TIMER && wParam == kAcceptPauseTimer) ResumeAccepting();
  return 0;
}

void CSessionListener::BroadcastIdleCheck() {
  std::erase_if(threadIds_, [this](pid_t id) { return !PostThreadMessage(id, profile_.idleCheckMessage, 0, 0); });
}

void CSessionListener::RemoveThreadId(pid_t threadId) {
  auto it = std::find(threadIds_.begin(), threadIds_.end(), threadId);
  if (it != threadIds_.end()) threadIds_.erase(it);
  // A session that ended gave its descriptors back: a paused listener need not
  // wait for its timer.
  ResumeAccepting();
}

void CSessionListener::CloseAllSessions() {
  if (Handle() != INVALID_SOCKET) Close();
  for (pid_t id : threadIds_) PostThreadMessage(id, WM_CLOSE, 0, 0);
}

}  // namespace ostrane
