#include "serverhost/SessionListener.h"

#include "platform/diag/DebugOutput.h"
#include "platform/diag/ServerMessageBox.h"
#include "platform/loop/EventLoop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <unistd.h>

namespace ostrane {
namespace {

// Accept failures that pass once descriptors or memory are given back.
bool IsResourceShortage(int winsockError) { return winsockError == WSAEMFILE || winsockError == WSAENOBUFS; }

}  // namespace

CSessionListener::CSessionListener(const ServerProfile& profile)
    : profile_(profile),
      starter_(
          profile.idleCheckMessage, profile.idle,
          [this](CSessionThread& thread, const std::string& peer) { AnnounceStarted(thread, peer); },
          [this](const std::string& peer) { AnnounceRefused(peer); }) {}

CSessionListener::~CSessionListener() { starter_.Stop(); }

bool CSessionListener::ListenOn(unsigned port, const std::string& portWord) {
  if (Handle() != INVALID_SOCKET) Close();
  ownerLoop_ = EventLoop::Current();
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
  starter_.Start();  // when it cannot be made now, the first connection tries again
  return true;
}

void CSessionListener::OnAccept(int /*errorCode*/) {
  // Takes what a burst has queued, up to kAcceptsPerWake connections a
  // notification, so that a burst costs fewer rounds of the loop.
  for (int taken = 0; taken < kAcceptsPerWake && !paused_; ++taken) {
    if (AcceptOne() != AcceptResult::Taken) return;
  }
}

CSessionListener::AcceptResult CSessionListener::AcceptOne() {
  // The descriptor goes straight to the session's thread, which watches it
  // there: it is never watched by this loop.
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  int fd = AcceptDescriptor(reinterpret_cast<sockaddr*>(&peer), &peerLength);
  if (fd == INVALID_SOCKET) {
    if (!IsResourceShortage(GetLastError())) return AcceptResult::NoneQueued;
    PauseAccepting();
    return AcceptResult::NoRoom;
  }
  char dotted[INET_ADDRSTRLEN] = "";
  if (peer.sin_family == AF_INET) inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);

  // The session's thread is made on the starting thread; this one goes back
  // to its loop at once.
  if (!starter_.Hand(SessionStarter::Connection{fd, dotted, MakeSessionFactory()})) {
    ::close(fd);
    AnnounceRefused(dotted);
    PauseAccepting();
    return AcceptResult::NoRoom;
  }
  return AcceptResult::Taken;
}

void CSessionListener::AnnounceStarted(CSessionThread& thread, const std::string& peerAddress) {
  OnSessionStarted(thread.Handle(), peerAddress);
  // Listed before the thread runs, so that its end always finds it; listed
  // here rather than by a message to the main thread, which a storm of
  // connections would wake once more for each of them.
  std::lock_guard lock(threadIdsMutex_);
  threadIds_.push_back(thread.ThreadId());
  if (closed_) PostThreadMessage(thread.ThreadId(), WM_CLOSE, 0, 0);  // started as the server began to stop
}

void CSessionListener::AnnounceRefused(const std::string& peerAddress) {
  OutputDebugString(profile_.traceWord + ": Session of " + peerAddress +
                    " refused: its thread could not start (out of threads or descriptors)");
  // Called on the starting thread: the pause is the main thread's to take.
  EventLoop* owner = ownerLoop_.load();
  if (owner && EventLoop::Current() != owner) owner->Post(Msg{this, kSessionRefusedMessage, 0, 0});
}

void CSessionListener::PauseAccepting() {
  EventLoop* loop = EventLoop::Current();
  if (loop == nullptr) return;
  if (!paused_) AsyncSelect(0);
  paused_ = true;
  loop->SetTimer(this, kAcceptPauseTimer, kAcceptPause);  // a pause taken again starts anew
}

void CSessionListener::ResumeAccepting() {
  if (!paused_) return;
  paused_ = false;
  if (EventLoop* loop = EventLoop::Current()) loop->KillTimer(this, kAcceptPauseTimer);
  if (Handle() != INVALID_SOCKET) AsyncSelect(FD_ACCEPT);
}

LRESULT CSessionListener::WindowProc(unsigned message, WPARAM wParam, LPARAM /*lParam*/) {
  if (message == WM_TIMER && wParam == kAcceptPauseTimer) {
    ResumeAccepting();
  } else if (message == kSessionRefusedMessage) {
    // The connections queued behind it would fare no better until sessions end.
    PauseAccepting();
  }
  return 0;
}

std::vector<pid_t> CSessionListener::ThreadIds() const {
  std::lock_guard lock(threadIdsMutex_);
  return threadIds_;
}

void CSessionListener::BroadcastIdleCheck() {
  std::lock_guard lock(threadIdsMutex_);
  std::erase_if(threadIds_, [this](pid_t id) { return !PostThreadMessage(id, profile_.idleCheckMessage, 0, 0); });
}

void CSessionListener::RemoveThreadId(pid_t threadId) {
  {
    std::lock_guard lock(threadIdsMutex_);
    auto it = std::find(threadIds_.begin(), threadIds_.end(), threadId);
    if (it != threadIds_.end()) threadIds_.erase(it);
  }
  if (paused_) TakeOneWhilePaused();
}

void CSessionListener::TakeOneWhilePaused() {
  // A session that ended gave its descriptors back: room for one queued
  // connection, taken at once rather than after the pause. The listener stays
  // off the loop while connections keep coming and going this way (under a
  // storm, every session's end would otherwise switch it on and off again);
  // it goes back on once nothing is queued, or when the pause runs out.
  if (Handle() == INVALID_SOCKET) return;
  if (AcceptOne() == AcceptResult::NoneQueued) ResumeAccepting();
}

void CSessionListener::CloseAllSessions() {
  starter_.Stop();
  if (Handle() != INVALID_SOCKET) Close();
  std::lock_guard lock(threadIdsMutex_);
  closed_ = true;
  for (pid_t id : threadIds_) PostThreadMessage(id, WM_CLOSE, 0, 0);
}

}  // namespace ostrane
