#include "serverhost/SessionStarter.h"

#include <system_error>
#include <unistd.h>
#include <utility>

namespace ostrane {

SessionStarter::SessionStarter(unsigned idleCheckMessage, const IdlePolicy& policy, Started started,
                               Refused refused)
    : idleCheckMessage_(idleCheckMessage), policy_(policy), started_(std::move(started)), refused_(std::move(refused)) {}

SessionStarter::~SessionStarter() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

bool SessionStarter::Hand(Connection connection) {
  std::lock_guard lock(mu_);
  if (stopped_ || waiting_.size() >= kMostWaiting || !StartLocked()) return false;
  waiting_.push_back(std::move(connection));
  wake_.notify_one();
  return true;
}

bool SessionStarter::Start() {
  std::lock_guard lock(mu_);
  return !stopped_ && StartLocked();
}

bool SessionStarter::StartLocked() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread(&SessionStarter::Run, this);
  } catch (const std::system_error&) {
    return false;  // out of threads or memory: the next connection tries again
  }
  return true;
}

void SessionStarter::Stop() {
  std::deque<Connection> dropped;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    dropped.swap(waiting_);
  }
  wake_.notify_one();
  for (const Connection& connection : dropped) ::close(connection.socket);
}

void SessionStarter::Run() {
  for (;;) {
    Connection connection;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return stopped_ || !waiting_.empty(); });
      if (stopped_) return;  // Stop closed the waiting ones
      connection = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Started suspended so that its handle and id can be read before it might
    // end, and so the session is announced before anything else of it.
    auto* thread = new CSessionThread(connection.socket, std::move(connection.factory), idleCheckMessage_, policy_);
    if (!thread->CreateThread(true)) {
      delete thread;  // closes the accepted socket
      refused_(connection.peerAddress);
      continue;
    }
    started_(*thread, connection.peerAddress);
    thread->ResumeThread();
  }
}

}  // namespace ostrane
