#include "serverhost/SessionThread.h"

#include "platform/diag/DebugOutput.h"
#include "platform/loop/Clock.h"
#include "serverhost/SessionStarter.h"

#include <atomic>
#include <optional>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace ostrane {
namespace {

std::atomic<int> liveThreads{0};

}  // namespace

CSessionThread::CSessionThread(int socket, SessionFactory factory, unsigned idleCheckMessage,
                               const IdlePolicy& policy)
    : socket_(socket), factory_(std::move(factory)), idleCheckMessage_(idleCheckMessage), policy_(policy) {
  ++liveThreads;
}

CSessionThread::~CSessionThread() {
  // A thread that never got to attach its socket still owns it.
  if (socket_ != INVALID_SOCKET) ::close(socket_);
  if (counted_) --liveThreads;
}

int CSessionThread::LiveCount() { return liveThreads.load(); }

bool CSessionThread::InitInstance() {
  if (announce_) {
    announce_ = false;
    starter_->Announce(*this, peerAddress_);
  }
  session_ = factory_(*this);
  if (!session_->Attach(socket_, CAsyncSocket::kAllEvents)) {
    // The loop cannot watch the connection (out of memory): the session is
    // refused, its socket closed with this thread, which ends at once.
    OutputDebugString("Session refused: its connection cannot be watched");
    session_.reset();
    roundFailed_ = true;
    return false;
  }
  socket_ = INVALID_SOCKET;  // the session owns it now
  TouchActivity();
  return true;
}

int CSessionThread::ExitInstance() {
  OutputDebugString("ExitInstance of CSessionThread");
  session_.reset();
  return UiThread::ExitInstance();
}

bool CSessionThread::NextRound() {
  // Entered while still counted as live: whoever waits for the live count to
  // reach 0 before letting the starter go finds it still there.
  if (starter_ == nullptr || roundFailed_ || !starter_->EnterIdle()) return false;
  char ownName[16] = "";
  ::pthread_getname_np(::pthread_self(), ownName, sizeof ownName);
  ::pthread_setname_np(::pthread_self(), kIdleName);
  --liveThreads;
  counted_ = false;
  std::optional<SessionStarter::Connection> next = starter_->AwaitConnection();
  if (!next) return false;
  ++liveThreads;
  counted_ = true;
  ::pthread_setname_np(::pthread_self(), ownName);
  socket_ = next->socket;
  factory_ = std::move(next->factory);
  peerAddress_ = std::move(next->peerAddress);
  announce_ = true;
  return true;
}

void CSessionThread::RoundRefused() {
  ::close(socket_);
  socket_ = INVALID_SOCKET;
  announce_ = false;
  starter_->Refuse(peerAddress_);
}

bool CSessionThread::PreTranslateMessage(const Msg& m) {
  if (m.target != nullptr) return false;
  if (m.message == idleCheckMessage_) {
    CheckIdle();
  } else if (m.message == WM_CLOSE) {
    ForceTimeout();
  }
  return true;
}

// A session that has already quit has closed its socket; messages still queued
// for its thread are ignored.
bool CSessionThread::SessionOpen() const { return session_ && session_->Handle() != INVALID_SOCKET; }

void CSessionThread::CheckIdle() {
  if (!SessionOpen()) return;
  int state = session_->State();
  if ((policy_.exemptState && state == *policy_.exemptState) || session_->AwaitingTurn()) {
    TouchActivity();
    return;
  }
  std::int32_t limit = policy_.limitSeconds;
  if (policy_.longLimitState && state == *policy_.longLimitState) limit = policy_.longLimitSeconds;
  if (!IdleExceeded(limit)) return;
  session_->ForceEnd(policy_.idleReply);
  TouchActivity();
}

void CSessionThread::ForceTimeout() {
  if (!SessionOpen()) return;
  session_->ForceEnd(policy_.forcedReply);
}

bool CSessionThread::IdleExceeded(std::int32_t limitSeconds) const {
  return Clock::Get().Time() - LastActivity() > limitSeconds;
}

void CSessionThread::TouchActivity() { lastActivity_.store(Clock::Get().Time(), std::memory_order_relaxed); }

}  // namespace ostrane
